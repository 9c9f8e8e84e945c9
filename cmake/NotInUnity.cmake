# Sources that a unity build compiles on their own: each defines a file-local name (in an anonymous
# namespace, or static) that another source of its target defines too, so the two cannot share one
# batch. A unity build that fails with a redefinition names the file to add here.
set(DUNMERE_NOT_IN_UNITY
)

#pragma once

#include <QString>

// A long reply as an agent writes one: headings, paragraphs of wrapped sentences, lists and code,
// cut to the size asked for. The tests and benchmarks of long streamed replies share it, so they
// measure and check the same text.
inline QString longReply(qsizetype size)
{
    QString out;
    for (int part = 0; out.size() < size; ++part) {
        out += QStringLiteral("## Part %1\n\n").arg(part);
        out += QStringLiteral("The session check reads the cookie before the store is ready. It then falls back to "
                              "the guest account,\nwhich hides the error from the login form. Part %1 keeps the "
                              "order.\n\n")
                   .arg(part);
        out += QStringLiteral("- read `session.cpp`\n- move the check after the store opens\n\n");
        if (part % 3 == 0)
            out += QStringLiteral("```cpp\nif (!store.ready())\n    return wait(store);\n```\n\n");
    }
    out.truncate(size);
    return out;
}

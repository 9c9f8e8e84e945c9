#include "phone/VaultMarkdown.h"

#include <gtest/gtest.h>

TEST(VaultMarkdown, Builds)
{
    EXPECT_EQ(VaultMarkdown::plainText(QStringLiteral("**a**")), QStringLiteral("a"));
}

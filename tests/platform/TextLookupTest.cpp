// The text lookup: message ids of the "fernview" domain are made only where they are written
// out, so that lupdate finds every one; without a translator a text is its id.
#include "platform/TextLookup.h"

#include <QString>
#include <gtest/gtest.h>
#include <type_traits>

// A text built at run time or kept in a variable cannot become a message id.
static_assert(!std::is_constructible_v<TTextId, QString>);
static_assert(!std::is_constructible_v<TTextId, const char*>);
static_assert(!std::is_convertible_v<const char (&)[5], TTextId>);
static_assert(std::is_copy_constructible_v<TTextId>);

TEST(TextLookup, WithoutATranslatorATextIsItsId) {
    EXPECT_EQ(FernviewText(TFernviewText::Id("Connecting to %0:s as %1:s")),
              QStringLiteral("Connecting to %0:s as %1:s"));
    EXPECT_EQ(TranslateText(FernviewDomain, QStringLiteral("Größe")), QStringLiteral("Größe"));
}

#include <gtest/gtest.h>

#include "platform/gui/DialogPromptService.h"
#include "platform/gui/PromptService.h"

namespace {

class TSaysYes : public IPromptService {
public:
    int Asked = 0;
    bool AskYesNo(QWidget*, const QString&) override { return ++Asked > 0; }
    void ShowError(QWidget*, const QString&) override {}
    bool InputText(QWidget*, const QString&, const QString&, QString& value) override {
        value = "typed";
        return true;
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

} // namespace

TEST(PromptService, ReplaceableProcessWideAndRestorable) {
    auto fake = std::make_shared<TSaysYes>();
    const TPromptServicePtr previous = SetPrompts(fake);
    ASSERT_NE(previous, nullptr);
    EXPECT_NE(dynamic_cast<TDialogPromptService*>(previous.get()), nullptr);
    EXPECT_TRUE(Prompts()->AskYesNo(nullptr, "?"));
    QString value;
    EXPECT_TRUE(Prompts()->InputText(nullptr, "c", "p", value));
    EXPECT_EQ(value, "typed");
    EXPECT_EQ(fake->Asked, 1);

    EXPECT_EQ(SetPrompts(nullptr), fake); // an empty service brings the dialogs back
    EXPECT_NE(dynamic_cast<TDialogPromptService*>(Prompts().get()), nullptr);
}

#include <gtest/gtest.h>

#include <QVariant>

#include "component/Fernview.h"
#include "component/FtpOptions.h"
#include "platform/gui/PromptService.h"

namespace {

// Answers every question with a fixed reply and records what was asked.
class TRecordingPrompts : public IPromptService {
public:
    bool Answer = false;
    QStringList Questions;
    QStringList Errors;

    bool AskYesNo(QWidget*, const QString& message) override {
        Questions.append(message);
        return Answer;
    }
    void ShowError(QWidget*, const QString& message) override { Errors.append(message); }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { FPrevious = SetPrompts(FPrompts); }
    void TearDown() override { SetPrompts(FPrevious); }

    std::shared_ptr<TRecordingPrompts> FPrompts = std::make_shared<TRecordingPrompts>();
    TPromptServicePtr FPrevious;
};

} // namespace

TEST(OptionsDefaults, NewObjectsHaveTheDocumentedValues) {
    TOptionsBehaviour behaviour;
    EXPECT_FALSE(behaviour.ShowErrorDialog);
    EXPECT_FALSE(behaviour.ShowPasswordDialog);
    EXPECT_FALSE(behaviour.AutoVerifyFile);
    EXPECT_FALSE(behaviour.OnGetConfirmation);
    EXPECT_EQ(behaviour.objectName(), "FtpOptionsBehaviour");

    TOptionsView view;
    EXPECT_FALSE(view.AutoWidth);
    EXPECT_TRUE(view.ShowLogWindow);
    EXPECT_TRUE(view.ShowRemoteDirectory);
    EXPECT_FALSE(view.ActionImages.has_value());
    EXPECT_TRUE(view.VisibleColumns.Contains(vcSize));
    EXPECT_TRUE(view.VisibleColumns.Contains(vcDate));
    EXPECT_TRUE(view.VisibleColumns.Contains(vcType));
    EXPECT_EQ(view.VisibleColumns.Bits(), 0x07);
    EXPECT_EQ(view.objectName(), "FtpOptionsView");
}

TEST(OptionsDefaults, PropertiesAreReachableByName) {
    TOptionsView view;
    ASSERT_TRUE(view.setProperty("AutoWidth", true));
    EXPECT_TRUE(view.AutoWidth);
    TOptionsBehaviour behaviour;
    ASSERT_TRUE(behaviour.setProperty("ShowErrorDialog", true));
    EXPECT_TRUE(behaviour.ShowErrorDialog);
}

TEST(Privileges, SetIsOneByteWithBitPerOrdinal) {
    static_assert(sizeof(TFtpPrivileges) == 1);
    static_assert(sizeof(TVisibleColumns) == 1);
    TFtpPrivileges privileges;
    EXPECT_TRUE(privileges.IsEmpty());
    for (TFtpPrivilege p : {cpAllowDelete, cpAllowDownload, cpAllowNewFolder, cpAllowUpload, cpAllowRename,
                            cpSwitchTransferType})
        EXPECT_FALSE(privileges.Contains(p));

    privileges.Include(cpAllowUpload);
    privileges.Include(cpSwitchTransferType);
    EXPECT_EQ(privileges.Bits(), 8 | 32);
    privileges.Exclude(cpAllowUpload);
    EXPECT_EQ(privileges, TFtpPrivileges{cpSwitchTransferType});
    EXPECT_EQ((TFtpPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder, cpAllowRename}.Bits()),
              1 | 2 | 4 | 16);
    EXPECT_TRUE(TFtpPrivileges::FromBits(2).Contains(cpAllowDownload));
}

TEST_F(OptionsTest, HandlerReplacesTheConfirmationBoxWhateverItAnswers) {
    TOptionsBehaviour behaviour;
    QObject* sender = nullptr;
    QString seen;
    bool reply = true;
    behaviour.OnGetConfirmation = [&](QObject* s, const QString& text, bool& confirm) {
        sender = s;
        seen = text;
        EXPECT_FALSE(confirm); // starts at false
        confirm = reply;
    };
    FPrompts->Answer = false;
    EXPECT_TRUE(behaviour.AskConfirmation("Delete 3 files and 1 directories?"));
    EXPECT_EQ(sender, &behaviour);
    EXPECT_EQ(seen, "Delete 3 files and 1 directories?");
    FPrompts->Answer = true;
    reply = false;
    EXPECT_FALSE(behaviour.AskConfirmation("again"));

    // A handler that leaves Confirm alone declines.
    behaviour.OnGetConfirmation = [](QObject*, const QString&, bool&) {};
    EXPECT_FALSE(behaviour.AskConfirmation("untouched"));
    EXPECT_TRUE(FPrompts->Questions.isEmpty());
}

TEST_F(OptionsTest, WithoutHandlerTheYesNoBoxDecides) {
    TOptionsBehaviour behaviour;
    FPrompts->Answer = true;
    EXPECT_TRUE(behaviour.AskConfirmation("Upload?"));
    FPrompts->Answer = false;
    EXPECT_FALSE(behaviour.AskConfirmation("Upload again?"));
    EXPECT_EQ(FPrompts->Questions, (QStringList{"Upload?", "Upload again?"}));
}

TEST_F(OptionsTest, ErrorBoxOnlyWhenShowErrorDialogIsSet) {
    TOptionsBehaviour behaviour;
    behaviour.ShowError("Could not change to directory x");
    EXPECT_TRUE(FPrompts->Errors.isEmpty());
    behaviour.ShowErrorDialog = true;
    behaviour.ShowError("Could not change to directory y");
    EXPECT_EQ(FPrompts->Errors, QStringList{"Could not change to directory y"});
}

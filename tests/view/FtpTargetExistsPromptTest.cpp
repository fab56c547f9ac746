// The target-exists question on the GUI side: its buttons map to the answers, "for all" comes
// back, closing it skips one file; and the real dialog answers what a person clicks in it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/gui/ChoiceDialog.h"
#include "platform/gui/DialogPromptService.h"
#include "platform/gui/PromptService.h"
#include "view/FtpTargetExistsPrompt.h"

// Found by GoogleTest beside the type, for readable failures.
void PrintTo(const TFtpTargetExistsAnswer& answer, std::ostream* os) {
    *os << "{action " << int(answer.Action) << (answer.ForAll ? ", for all}" : "}");
}
#include "tests/support/QtPrinters.h"

namespace {

// Answers the choice question with a set button and check box, recording what it was shown.
class TChoicePrompts : public IPromptService {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString&) override {}
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
    int AskChoice(QWidget*, const QString& caption, const QString& message, const QStringList& choices,
                  int defaultChoice, const QString& checkText, bool& checked) override {
        Caption = caption;
        Message = message;
        Choices = choices;
        DefaultChoice = defaultChoice;
        CheckText = checkText;
        checked = Check;
        return Answer;
    }

    int Answer = -1;
    bool Check = false;
    QString Caption, Message, CheckText;
    QStringList Choices;
    int DefaultChoice = -2;
};

// Installs a prompt service for one test and puts the previous one back.
class TPromptsScope {
public:
    explicit TPromptsScope(TPromptServicePtr service) : FPrevious(SetPrompts(std::move(service))) {}
    ~TPromptsScope() { SetPrompts(FPrevious); }

private:
    TPromptServicePtr FPrevious;
};

TFtpTargetExistsQuestion Question() {
    TFtpTargetExistsQuestion question;
    question.Direction = tdUpload;
    question.SourcePath = QStringLiteral("/home/ann/notes.txt");
    question.TargetPath = QStringLiteral("/pub/notes.txt");
    question.SourceSize = 2048;
    question.TargetSize = 100;
    return question;
}

struct TButtonCase {
    const char* Id;
    int Button;
    bool Check;
    TFtpTargetExistsAnswer Expected;
};

void PrintTo(const TButtonCase& c, std::ostream* os) {
    *os << c.Id;
}

class FtpTargetExistsPromptButtons : public ::testing::TestWithParam<TButtonCase> {};

} // namespace

TEST_P(FtpTargetExistsPromptButtons, GiveTheirAnswer) {
    const TButtonCase& c = GetParam();
    auto prompts = std::make_shared<TChoicePrompts>();
    prompts->Answer = c.Button;
    prompts->Check = c.Check;
    TPromptsScope scope(prompts);
    TFtpTargetExistsPrompt prompt;
    EXPECT_EQ(prompt.AskTargetExists(Question()), c.Expected);
    ASSERT_EQ(prompts->Choices.size(), 5);
    EXPECT_EQ(prompts->Choices[prompts->DefaultChoice], QStringLiteral("&Skip"));
    EXPECT_EQ(prompts->Caption, QStringLiteral("Remote file exists"));
    EXPECT_TRUE(prompts->Message.contains(QStringLiteral("/pub/notes.txt")))
        << prompts->Message.toStdString();
    EXPECT_TRUE(prompts->Message.contains(QStringLiteral("/home/ann/notes.txt")));
    EXPECT_TRUE(prompts->Message.contains(QStringLiteral("2.0 KB")) ||
                prompts->Message.contains(QStringLiteral("2.0 kB")))
        << prompts->Message.toStdString();
    EXPECT_FALSE(prompts->CheckText.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpTargetExistsPromptButtons,
    ::testing::Values(TButtonCase{"Overwrite", 0, false, {taOverwrite, false}},
                      TButtonCase{"OverwriteForAll", 0, true, {taOverwrite, true}},
                      TButtonCase{"OverwriteIfNewer", 1, false, {taOverwriteIfNewer, false}},
                      TButtonCase{"ResumeForAll", 2, true, {taResume, true}},
                      TButtonCase{"Rename", 3, false, {taRename, false}},
                      TButtonCase{"SkipForAll", 4, true, {taSkip, true}},
                      TButtonCase{"ClosedSkipsThisFileOnly", -1, true, {taSkip, false}},
                      TButtonCase{"UnknownButtonSkipsThisFileOnly", 7, true, {taSkip, false}}),
    [](const ::testing::TestParamInfo<TButtonCase>& info) { return std::string(info.param.Id); });

namespace {

// Clicks inside the modal dialog once it is shown, through its window, as a person would.
void ClickInDialogWhenShown(std::function<void(TChoiceDialog&, QWindow&)> clicks, bool& clicked) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clicks, &clicked] {
        auto* dialog = qobject_cast<TChoiceDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        timer->stop();
        timer->deleteLater();
        clicked = true;
        clicks(*dialog, *dialog->windowHandle());
    });
    timer->start();
}

// A click on a widget: a check box on its box, where it reacts, any other in its centre.
void ClickAt(QWindow& window, QWidget* dialog, QWidget* target) {
    QPoint inside = target->rect().center();
    if (auto* check = qobject_cast<QCheckBox*>(target))
        inside.setX(check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) / 2 + 1);
    const QPoint at = target->mapTo(dialog, inside);
    QTest::mouseMove(&window, at);
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
}

} // namespace

// The program's own dialog: "for all" ticked and "Resume" clicked give both back.
TEST(FtpTargetExistsDialog, ClickedButtonAndCheckBoxComeBack) {
    TPromptsScope scope(std::make_shared<TDialogPromptService>());
    bool clicked = false;
    QString checkText;
    ClickInDialogWhenShown(
        [&](TChoiceDialog& dialog, QWindow& window) {
            ASSERT_NE(dialog.CheckBox(), nullptr);
            checkText = dialog.CheckBox()->text();
            ClickAt(window, &dialog, dialog.CheckBox());
            ASSERT_EQ(dialog.Buttons().size(), 5);
            ClickAt(window, &dialog, dialog.Buttons()[2]);
        },
        clicked);
    TFtpTargetExistsPrompt prompt;
    const TFtpTargetExistsAnswer answer = prompt.AskTargetExists(Question());
    EXPECT_TRUE(clicked);
    EXPECT_EQ(checkText, TFtpTargetExistsPrompt::ForAllText());
    EXPECT_EQ(answer, (TFtpTargetExistsAnswer{taResume, true}));
}

// Escape closes the dialog: this file is skipped, nothing is remembered.
TEST(FtpTargetExistsDialog, EscapeSkipsThisFile) {
    TPromptsScope scope(std::make_shared<TDialogPromptService>());
    bool clicked = false;
    ClickInDialogWhenShown(
        [](TChoiceDialog& dialog, QWindow& window) {
            ClickAt(window, &dialog, dialog.CheckBox());
            QTest::keyClick(&window, Qt::Key_Escape);
        },
        clicked);
    TFtpTargetExistsPrompt prompt;
    EXPECT_EQ(prompt.AskTargetExists(Question()), (TFtpTargetExistsAnswer{taSkip, false}));
    EXPECT_TRUE(clicked);
}

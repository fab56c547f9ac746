#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// A service that does not offer the trust question trusts nothing.
TEST(PromptService, TrustQuestionDefaultsToDoNotTrust) {
    TSaysYes service;
    EXPECT_EQ(service.AskTrust(nullptr, "c", "m"), tcDoNotTrust);
}

namespace {

struct TTrustButtonCase {
    const char* Id;
    const char* Button; // the caption clicked; nullptr: the box is closed with Escape
    TTrustChoice Expected;
};

void PrintTo(const TTrustButtonCase& c, std::ostream* os) {
    *os << c.Id;
}

class PromptServiceTrustDialog : public testing::TestWithParam<TTrustButtonCase> {};

} // namespace

// The dialog's three buttons, and Escape, as the user's input reaches them.
TEST_P(PromptServiceTrustDialog, ButtonGivesItsAnswer) {
    const TTrustButtonCase& c = GetParam();
    QStringList captions;
    QString text;
    // Answers the box once it is shown (the timer runs inside its event loop).
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        text = box->text();
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        if (!c.Button) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String(c.Button))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    answer.start();
    TDialogPromptService dialogs;
    EXPECT_EQ(dialogs.AskTrust(nullptr, "Certificate of host", "<b>not bold</b>"), c.Expected);
    captions.sort();
    EXPECT_EQ(captions, QStringList({"Do not trust", "Trust always", "Trust once"}));
    EXPECT_EQ(text, "<b>not bold</b>");
}

INSTANTIATE_TEST_SUITE_P(Buttons, PromptServiceTrustDialog,
                         testing::Values(TTrustButtonCase{"Always", "Trust always", tcTrustAlways},
                                         TTrustButtonCase{"Once", "Trust once", tcTrustOnce},
                                         TTrustButtonCase{"DoNotTrust", "Do not trust", tcDoNotTrust},
                                         TTrustButtonCase{"Escape", nullptr, tcDoNotTrust}),
                         [](const testing::TestParamInfo<TTrustButtonCase>& info) {
                             return std::string(info.param.Id);
                         });

// For a caller that asks itself, choosing an existing file raises no question of the dialog's.
TEST(PromptServiceSaveDialog, UnconfirmedAcceptsAnExistingFileWithoutAQuestion) {
    QTemporaryDir folder;
    QFile existing(folder.filePath(QStringLiteral("big.iso")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    bool questionAsked = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questionAsked = true;
            box->button(QMessageBox::No)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            if (name->text() != QStringLiteral("big.iso")) {
                name->setText(QStringLiteral("big.iso"));
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else {
                dialog->reject(); // still open: the question stopped it
            }
        }
    });
    answer.start();
    TDialogPromptService dialogs;
    const QString chosen = dialogs.SaveFileNameUnconfirmed(nullptr, QStringLiteral("Save"), folder.path(),
                                                           QStringLiteral("All Files (*.*)"));
    answer.stop();
    EXPECT_FALSE(questionAsked);
    EXPECT_EQ(chosen, folder.filePath(QStringLiteral("big.iso")));
}

// The save dialog adds its default suffix before it asks about replacing a file: a name typed
// without ".ini" is asked about when that name with ".ini" exists.
TEST(PromptServiceSaveDialog, AsksBeforeReplacingTheNameWithTheAddedSuffix) {
    QTemporaryDir folder;
    QFile existing(folder.filePath(QStringLiteral("site.ini")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    for (const bool replace : {false, true}) {
        QString question;
        bool typed = false;
        QTimer answer; // works the dialogs from inside their event loops
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                question = box->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (!typed) {
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(name, nullptr);
                    name->setText(QStringLiteral("site"));
                    typed = true;
                    // As the Save button does; queued, since the question it asks runs an event
                    // loop of its own, in which this timer must fire again.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                } else {
                    answer.stop();
                    dialog->reject(); // still open after "No"
                }
            }
        });
        answer.start();
        TDialogPromptService dialogs;
        const QString chosen =
            dialogs.SaveFileName(nullptr, QStringLiteral("Save"), folder.path(),
                                 QStringLiteral("INI files (*.ini)"), QStringLiteral("ini"));
        answer.stop();
        EXPECT_TRUE(question.contains(QStringLiteral("site.ini"))) << question.toStdString();
        EXPECT_EQ(chosen, replace ? folder.filePath(QStringLiteral("site.ini")) : QString());
    }
}

// The upload dialog takes a folder selected in its list as an answer (the plain dialog would
// open it), and files as usual.
class PromptServiceUploadDialog : public ::testing::TestWithParam<const char*> {};

TEST_P(PromptServiceUploadDialog, TheAcceptButtonTakesWhatIsSelected) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("photos")));
    QFile file(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString wanted = folder.filePath(QString::fromUtf8(GetParam()));
    QString buttonText;
    QTimer answer;
    answer.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    // Works the dialog until it closes: the list loads in the background, and the button may
    // take a moment to follow the selection.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (clock.elapsed() > 20000) {
            ADD_FAILURE() << "the dialog kept " << dialog->selectedFiles().join(u',').toStdString();
            dialog->reject(); // never took the selection
            return;
        }
        if (dialog->selectedFiles() != QStringList{wanted}) {
            // The entry's name in the name box, where picking it in the list puts it too (the
            // list itself loads in the background, which can take long on a busy machine).
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromUtf8(GetParam()));
            return;
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* accept = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        if (!accept->isEnabled())
            return;
        buttonText = accept->text();
        accept->click();
    });
    answer.start();
    TDialogPromptService dialogs;
    const QStringList chosen = dialogs.UploadSources(nullptr, QStringLiteral("Upload"), folder.path());
    answer.stop();
    EXPECT_EQ(chosen, QStringList{wanted});
    EXPECT_EQ(buttonText, QStringLiteral("Upload"));
}

INSTANTIATE_TEST_SUITE_P(Choices, PromptServiceUploadDialog, ::testing::Values("photos", "notes.txt"));

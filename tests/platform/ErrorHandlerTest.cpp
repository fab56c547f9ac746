#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"

namespace {

// Records the error boxes; nothing else is expected.
class TErrorBoxes : public IPromptService {
public:
    QStringList Shown;
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString& message) override { Shown << message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

} // namespace

TEST(UncaughtErrors, TheDefaultHandlerShowsTheTextInAnErrorBox) {
    auto boxes = std::make_shared<TErrorBoxes>();
    const TPromptServicePtr previous = SetPrompts(boxes);
    EXPECT_FALSE(RunReportingErrors([] { throw std::runtime_error("Größe unbekannt"); }));
    EXPECT_TRUE(RunReportingErrors([] {}));
    SetPrompts(previous);
    EXPECT_EQ(boxes->Shown, QStringList({QString::fromUtf8("Größe unbekannt")}));
}

TEST(UncaughtErrors, AReplacedHandlerReceivesEveryErrorUntilRestored) {
    QStringList reported;
    const TUncaughtErrorHandler previous =
        SetUncaughtErrorHandler([&](const QString& text) { reported << text; });
    RunReportingErrors([] { throw std::logic_error("first"); });
    RunReportingErrors([] { throw 42; });
    SetUncaughtErrorHandler(previous);
    EXPECT_EQ(reported, QStringList({"first", "An unknown error occurred."}));
}

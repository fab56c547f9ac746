#pragma once
// A main window test's surroundings: a fresh working directory (the settings folder) and a
// user configuration folder inside it, the test's prompt service in place of the dialogs, uncaught errors
// collected instead of shown, and helpers for the files in that directory.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/MainFrm.h"
#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"

template <class TPrompts> class TMainFormFixture : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString PreviousDir = QDir::currentPath();
    std::shared_ptr<TPrompts> Prompts = std::make_shared<TPrompts>();
    TPromptServicePtr PreviousPrompts;
    TUncaughtErrorHandler PreviousHandler;
    QStringList Errors;

    QByteArray PreviousConfigHome = qgetenv("XDG_CONFIG_HOME");
    QByteArray PreviousDataHome = qgetenv("XDG_DATA_HOME");

    // The user's configuration folder, inside the test's folder.
    QString ConfigHome() const { return Dir.filePath(QStringLiteral("home-config")); }
    // The user's data folder (the kept transfer queue), inside the test's folder too.
    QString DataHome() const { return Dir.filePath(QStringLiteral("home-data")); }

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QDir::setCurrent(Dir.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome()));
        PreviousPrompts = SetPrompts(Prompts);
        PreviousHandler = SetUncaughtErrorHandler([this](const QString& message) { Errors << message; });
    }
    void TearDown() override {
        SetUncaughtErrorHandler(PreviousHandler);
        SetPrompts(PreviousPrompts);
        QDir::setCurrent(PreviousDir);
        if (PreviousConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", PreviousConfigHome);
        if (PreviousDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", PreviousDataHome);
    }

    static std::unique_ptr<TMainForm> ShownForm() {
        auto form = std::make_unique<TMainForm>();
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
    void WriteFile(const QString& name, const QByteArray& content) {
        QFile file(Dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray ContentOf(const QString& name) const {
        QFile file(Dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Every file below the working directory that contains the text.
    QStringList FilesContaining(const QByteArray& text) const {
        QStringList found;
        QDirIterator files(Dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                found << file.fileName();
        }
        return found;
    }
};

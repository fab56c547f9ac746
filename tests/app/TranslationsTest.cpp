// The translation files: every text the sources hand to the lookup (the "fernview" message
// ids of the engine and the component, the window's tr() texts) has a finished German
// translation, found by extracting the texts from the sources as scripts/update-translations
// does, never by running code paths; and every translation keeps the placeholders and the
// keyboard accelerator of its source text.
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

const QString SourceDir = QStringLiteral(SKERRY_SOURCE_DIR);
const QString GermanFile = SourceDir + QStringLiteral("/translations/skerry_de.ts");

struct TMessageKey {
    QString Context;
    QString Source;
    bool operator<(const TMessageKey& other) const {
        return std::tie(Context, Source) < std::tie(other.Context, other.Source);
    }
};

struct TTranslation {
    QString Text;
    bool Finished = false; // neither unfinished, nor obsolete or vanished
};

using TMessages = QMap<TMessageKey, TTranslation>;

// The messages of a Qt Linguist file; an unreadable file gives none and fails the test.
TMessages ReadTsFile(const QString& path) {
    TMessages messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TMessageKey key;
    TTranslation translation;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            key = {context, QString()};
            translation = {};
        } else if (xml.name() == u"source") {
            key.Source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            translation.Finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            translation.Text = xml.readElementText();
            messages.insert(key, translation);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// The texts of the sources (all of them when none are named), extracted the way
// scripts/update-translations does it.
TMessages ExtractedMessages(const QStringList& sources = {}) {
    QTemporaryDir dir;
    const QString extracted = dir.filePath(QStringLiteral("extracted_de.ts"));
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"),
                 QStringList{SourceDir + QStringLiteral("/scripts/update-translations"),
                             QStringLiteral("--extract"), extracted} +
                     sources);
    const bool finished = script.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(script.readAll());
    if (!finished || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        ADD_FAILURE() << "scripts/update-translations --extract failed: " << output.toStdString();
        return {};
    }
    // lupdate reports what it could not read (an unknown class, a tr() without a context).
    EXPECT_EQ(output.trimmed(), QString()) << output.toStdString();
    return ReadTsFile(extracted);
}

// "context: source" for every extracted text without a finished, non-empty translation.
QStringList Untranslated(const TMessages& extracted, const TMessages& translations) {
    QStringList missing;
    for (auto message = extracted.cbegin(); message != extracted.cend(); ++message) {
        const auto found = translations.constFind(message.key());
        if (found == translations.cend() || !found->Finished || found->Text.isEmpty())
            missing << message.key().Context + QStringLiteral(": ") + message.key().Source;
    }
    return missing;
}

// The placeholders of a text, sorted: "%0:s", "%s", "%1", "%n" and the escaped percent "%%".
QStringList Placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+:s|s|\\d+|n|%)"));
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

// How many keyboard accelerators a text marks ("&File" one, "Fish && Chips" none).
int AcceleratorCount(const QString& text) {
    int count = 0;
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != u'&')
            continue;
        if (text[at + 1] != u'&')
            ++count;
        ++at;
    }
    return count;
}

} // namespace

TEST(Translations, EveryTextOfTheSourcesHasAFinishedGermanTranslation) {
    const TMessages extracted = ExtractedMessages();
    // The extraction reaches each way in which texts are written.
    for (const TMessageKey& known :
         {TMessageKey{QStringLiteral("fernview"), QStringLiteral("Connecting to %0:s as %1:s")},
          TMessageKey{QStringLiteral("fernview"), QStringLiteral("\"%s\" not deleted, aborted")},
          TMessageKey{QStringLiteral("fernview"), QStringLiteral("Open folder / download selected file")},
          TMessageKey{QStringLiteral("fernview"), QStringLiteral("by Type")},
          TMessageKey{QStringLiteral("TMainForm"), QStringLiteral("&Quit")},
          TMessageKey{QStringLiteral("TTransferStatus"), QStringLiteral("file %1 of %2")},
          TMessageKey{QStringLiteral("TIniFile"), QStringLiteral("Unable to write to %s")}})
        EXPECT_TRUE(extracted.contains(known))
            << known.Context.toStdString() << ": " << known.Source.toStdString();

    const QStringList missing = Untranslated(extracted, ReadTsFile(GermanFile));
    EXPECT_TRUE(missing.isEmpty()) << "texts without a German translation (run scripts/update-translations, "
                                      "then translate them in translations/skerry_de.ts):\n"
                                   << missing.join(u'\n').toStdString();
}

// A text added later through any of the usual helpers is extracted into its context, and
// the check above names it until it is translated.
TEST(Translations, ANewTextThroughTheUsualHelpersIsFoundUntilItIsTranslated) {
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("NewTexts.cpp")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(R"(#include "component/Fernview.h"
#include "platform/TextLookup.h"
namespace {
const TCommand Commands[] = {{"NewAction", TFernviewText::Id("New caption"), TFernviewText::Id("New hint")}};
}
void Step(TLogger* logger) {
    LogText(logger, logInfo, TFernviewText::Id("New log line %0:s"), {QStringLiteral("x")});
    throw EFtpError(FernviewText(TFernviewText::Id("New error")));
}
void TMwFernview::NewCommand() {
    LogInfo(TFernviewText::Id("New step"));
    if (!ConfirmFmt(TFernviewText::Id("Delete %0:s?"), {name}))
        return;
    LogInfo(TFernviewText::Id("Connecting to %0:s as %1:s"), {host, user});
}
class TNewPanel : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(TNewPanel)
    void Retranslate() { FLabel->setText(tr("New label")); }
};
QString Message() { return QCoreApplication::translate("TIniFile", "New free text"); }
)");
    source.close();

    const TMessages extracted = ExtractedMessages({dir.path()});
    QStringList keys;
    for (const TMessageKey& key : extracted.keys())
        keys << key.Context + QStringLiteral(": ") + key.Source;
    EXPECT_EQ(
        keys,
        QStringList({QStringLiteral("TIniFile: New free text"), QStringLiteral("TNewPanel: New label"),
                     QStringLiteral("fernview: Connecting to %0:s as %1:s"),
                     QStringLiteral("fernview: Delete %0:s?"), QStringLiteral("fernview: New caption"),
                     QStringLiteral("fernview: New error"), QStringLiteral("fernview: New hint"),
                     QStringLiteral("fernview: New log line %0:s"), QStringLiteral("fernview: New step")}));
    QStringList missing = Untranslated(extracted, ReadTsFile(GermanFile));
    missing.sort();
    EXPECT_EQ(
        missing,
        QStringList({QStringLiteral("TIniFile: New free text"), QStringLiteral("TNewPanel: New label"),
                     QStringLiteral("fernview: Delete %0:s?"), QStringLiteral("fernview: New caption"),
                     QStringLiteral("fernview: New error"), QStringLiteral("fernview: New hint"),
                     QStringLiteral("fernview: New log line %0:s"), QStringLiteral("fernview: New step")}));
}

TEST(Translations, GermanKeepsEveryPlaceholderAndTheAccelerator) {
    const TMessages german = ReadTsFile(GermanFile);
    ASSERT_FALSE(german.isEmpty());
    for (auto message = german.cbegin(); message != german.cend(); ++message) {
        const QString& source = message.key().Source;
        const QString& translation = message->Text;
        const std::string where = (message.key().Context + QStringLiteral(": ") + source).toStdString();
        EXPECT_EQ(Placeholders(translation), Placeholders(source)) << where;
        EXPECT_EQ(AcceleratorCount(translation), AcceleratorCount(source)) << where;
        EXPECT_EQ(translation.count(u'\n'), source.count(u'\n')) << where;
    }
}

TEST(Translations, PlaceholdersAndAcceleratorsAreCounted) {
    EXPECT_EQ(Placeholders(QStringLiteral("%1:s then %0:s, %s at 50%% and %2%")),
              QStringList({QStringLiteral("%%"), QStringLiteral("%0:s"), QStringLiteral("%1:s"),
                           QStringLiteral("%2"), QStringLiteral("%s")}));
    EXPECT_EQ(AcceleratorCount(QStringLiteral("&File")), 1);
    EXPECT_EQ(AcceleratorCount(QStringLiteral("Fish && Chips")), 0);
    EXPECT_EQ(AcceleratorCount(QStringLiteral("&Fish && &Chips")), 2);
    EXPECT_EQ(AcceleratorCount(QStringLiteral("Trailing &")), 0);
}

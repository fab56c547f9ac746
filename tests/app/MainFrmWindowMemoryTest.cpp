// The window remembers itself: size, place, the splitter, the widths the user gave the columns,
// the view style and the order come back at the next start, from the user's configuration
// folder; the working folder gets no file for it.
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QAction>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "app/MainFrm.h"
#include "app/WindowMemory.h"
#include "component/Fernview.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpListView.h"

namespace {

class TSilentPrompts : public IPromptService {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString&) override {}
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class WindowMemory : public TMainFormFixture<TSilentPrompts> {};

TEST_F(WindowMemory, TheWindowOpensAsItWasClosed) {
    const QRect geometry(37, 41, 810, 530);
    QList<int> splitterSizes;
    {
        auto form = ShownForm();
        form->setGeometry(geometry);
        TMwFernview& component = *form->FtpComponent();
        QSplitter* splitter = component.Splitter();
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({total - 170, 170}); // as a drag of the handle does
        splitterSizes = splitter->sizes();
        TFtpListView& list = *component.ListView();
        list.DetailsView()->header()->resizeSection(TFtpListModel::NameColumn, 222); // a header drag
        list.DetailsView()->header()->resizeSection(TFtpListModel::TypeColumn, 133);
        list.ColumnClick(TFtpListModel::SizeColumn);
        list.ColumnClick(TFtpListModel::SizeColumn); // size, descending
        list.SetViewStyle(TFtpListView::vsSmallIcon);
        QTest::qWait(20);
        ASSERT_TRUE(form->close());
    }
    const QString stored = TWindowMemory::FileName();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored.startsWith(ConfigHome() + u'/')) << stored.toStdString();
    EXPECT_TRUE(QFileInfo::exists(stored));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList()); // nothing in the working folder

    auto form = ShownForm();
    QTest::qWait(20);
    EXPECT_EQ(form->geometry(), geometry);
    TMwFernview& component = *form->FtpComponent();
    EXPECT_EQ(component.Splitter()->sizes(), splitterSizes);
    TFtpListView& list = *component.ListView();
    EXPECT_EQ(list.ViewStyle(), TFtpListView::vsSmallIcon);
    EXPECT_EQ(list.SortKey(), TFtpListView::skSize);
    EXPECT_TRUE(list.SizeDescending());
    EXPECT_FALSE(list.NameDescending());

    // A listing applies the view options: the widths the user gave stay.
    TFtpTestServer server;
    form->EditServer()->setText(server.Host() + u':' + QString::number(server.Port()));
    form->EditUser()->setText(server.Username());
    form->EditPass()->setText(server.Password());
    form->ActionConnect()->trigger();
    ASSERT_TRUE(component.FtpConnected());
    EXPECT_EQ(list.ColumnWidth(TFtpListModel::NameColumn), 222);
    EXPECT_EQ(list.ColumnWidth(TFtpListModel::TypeColumn), 133);
    EXPECT_EQ(list.ColumnWidth(TFtpListModel::DateColumn), list.DetailsView()->header()->sectionSize(2));
}

// A first start (no file) and a damaged file leave the window as it is made.
TEST_F(WindowMemory, ADamagedFileChangesNothing) {
    const QString stored = TWindowMemory::FileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[window]\ngeometry=@ByteArray(garbage)\n[list]\nviewStyle=99\nsortKey=-4\ncolumnWidths=x, -5\n");
    file.close();
    auto form = ShownForm();
    TFtpListView& list = *form->FtpComponent()->ListView();
    EXPECT_EQ(list.ViewStyle(), TFtpListView::vsReport);
    EXPECT_EQ(list.SortKey(), TFtpListView::skName);
    EXPECT_EQ(list.UserColumnWidths(), QList<int>({0, 0, 0, 0}));
    EXPECT_GE(form->width(), 640);
}

} // namespace

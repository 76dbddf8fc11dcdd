// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view of a dump: what its rows say, its search for bytes (across
// rows, on from the last match, round to the start, and the reason for a
// text that is no bytes), the signature or header it marks, and the files
// it refuses to open.
#include "gui/hex_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <memory>

#include "qt_test_app.h"
#include "support/platform_skips.h"
#include "support/sample_images.h"
#include "support/temp_dir.h"

namespace zjig::gui {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the cell's default (display) role as a string, so the checks compare what the table shows;
// the tests expect an empty string for a byte cell past the end of the data.
QString text(const HexModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// The cells the table has selected, as (row, column) pairs in order.
std::vector<std::pair<int, int>> selectedCells(const HexView& view) {
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& i : view.table()->selectionModel()->selectedIndexes())
        cells.emplace_back(i.row(), i.column());
    // Sorted because the selection model does not promise any order, while the expected lists are
    // in row and column order.
    std::sort(cells.begin(), cells.end());
    return cells;
}

// True when any part of the cell's rectangle lies in the viewport, so a cell that is only partly
// scrolled in counts as in view.
bool inView(const HexView& view, const QModelIndex& index) {
    return view.table()->viewport()->rect().intersects(view.table()->visualRect(index));
}

TEST(HexView, RowsShowAddressBytesAndText) {
    // 37 bytes: two full rows and five bytes of a third.
    Bytes bytes(37, 0x41);
    // Bytes at both edges of printable ASCII: 0x1F and 0x7F show as '.', while 0x20 and 0x7E print
    // as a space and '~', which gives "ZJIG.. ~....az09" for row 0.
    const Bytes first{'Z',  'J',  'I',  'G',  0x00, 0x1F, 0x20, 0x7E,
                      0x7F, 0x80, 0xFF, 0x0A, 'a',  'z',  '0',  '9'};
    std::copy(first.begin(), first.end(), bytes.begin());
    // Offset 36 is 2 * 16 + 4, so it is row 2, column 5 (column 0 is the address). As a byte above
    // 0x7E it shows as '.' in the text column.
    bytes[36] = 0xC3;
    HexView view(QStringLiteral("dump.bin"), bytes);
    EXPECT_TRUE(test::columnsLineUp(view.table()->font()));
    const HexModel& m = *view.model();
    // Sixteen bytes a row: 37 bytes fill rows 0 and 1 and five cells of row 2. The columns are the
    // address, sixteen bytes and the text, which makes 18.
    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnCount(), 18);
    const struct {
        int row, column;
        const char* text;
    } cells[] = {
        {0, 0, "00000000"},
        {0, 1, "5A"},
        {0, 5, "00"},
        {0, 6, "1F"},
        {0, 11, "FF"},
        {0, 16, "39"},
        {0, 17, "ZJIG.. ~....az09"},
        {1, 0, "00000010"},
        {1, 17, "AAAAAAAAAAAAAAAA"},
        {2, 0, "00000020"},
        {2, 5, "C3"},
        {2, 6, ""},  // past the last byte
        {2, 16, ""},
        {2, 17, "AAAA."},
    };
    for (const auto& c : cells)
        EXPECT_EQ(text(m, c.row, c.column), QString::fromLatin1(c.text))
            << "row " << c.row << ", column " << c.column;
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Address");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "00");
    EXPECT_EQ(m.headerData(16, Qt::Horizontal).toString(), "0F");
    EXPECT_EQ(m.headerData(17, Qt::Horizontal).toString(), "ASCII");
    // The offset is row * 16 + column - 1, so (2, 5) gives 36. Column 6 of row 2 would be byte 37,
    // which is past the end, and the text column is no single byte, so both give -1.
    EXPECT_EQ(m.offsetOf(m.index(2, 5)), 36);
    EXPECT_EQ(m.offsetOf(m.index(2, 6)), -1);
    EXPECT_EQ(m.offsetOf(m.index(1, 17)), -1);
    EXPECT_EQ(view.objectName(), "HexView");
    EXPECT_TRUE(view.isWindow());
    // The size is given in decimal and in hex: 37 is 0x25.
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("dump.bin \u2014 37 bytes (0x25)"));
}

// A 128 KB image with a signature across the row boundary at 0x200 and
// again near the end.
class HexViewSearch : public ::testing::Test {
  protected:
    // The first signature starts at 0x1FE, so it spans row 0x1F, columns 15 and 16, and row 0x20,
    // columns 1 and 2. The second starts at 0x1F003, which is row 0x1F00, columns 4 to 7, far
    // below the first.
    void SetUp() override {
        Bytes bytes(128 * 1024, 0xFF);
        for (size_t at : {size_t{0x1FE}, size_t{0x1F003}}) {
            const Bytes sig{0x55, 0xAA, 0x5A, 0xA5};
            std::copy(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        view = std::make_unique<HexView>(QStringLiteral("image.bin"), std::move(bytes));
        // Shown at a fixed size and with events processed, so the viewport has a real area and the
        // inView checks test actual scrolling.
        view->resize(700, 400);
        view->show();
        QApplication::processEvents();
    }
    // Does what the user does: fills in the field, then runs the same search as the button,
    // returning whether it matched.
    bool find(const char* pattern) {
        view->findField()->setText(QString::fromUtf8(pattern));
        return view->findNext();
    }
    QString status() const { return view->statusLine()->text(); }

    std::unique_ptr<HexView> view;
};

TEST_F(HexViewSearch, MatchAcrossRowsIsSelectedAndInViewThenTheNextThenWraps) {
    // Lower-case digits, spaces and a 0x prefix are all accepted in the pattern.
    ASSERT_TRUE(find("55 aa 0x5A A5"));
    EXPECT_EQ(status(), "found at 0x0001FE");
    const std::vector<std::pair<int, int>> across{{0x1F, 15}, {0x1F, 16}, {0x20, 1}, {0x20, 2}};
    EXPECT_EQ(selectedCells(*view), across);
    // The current cell is the first byte of the match; a later search goes on from there.
    EXPECT_EQ(view->table()->currentIndex(), view->model()->indexOf(0x1FE));
    EXPECT_TRUE(inView(*view, view->model()->index(0x1F, 15)));
    EXPECT_TRUE(inView(*view, view->model()->index(0x20, 2)));

    // The button goes on after the match, far down the table.
    view->findButton()->click();
    EXPECT_EQ(status(), "found at 0x01F003");
    const std::vector<std::pair<int, int>> inRow{
        {0x1F00, 4}, {0x1F00, 5}, {0x1F00, 6}, {0x1F00, 7}};
    EXPECT_EQ(selectedCells(*view), inRow);
    EXPECT_TRUE(inView(*view, view->model()->index(0x1F00, 4)));
    EXPECT_FALSE(inView(*view, view->model()->index(0x1F, 15)));

    // Enter in the field: nothing further on, so round to the first one.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key press at once, so the status is already updated when it returns.
    QApplication::sendEvent(view->findField(), &enter);
    // 0x1F003 is the last match, so the search goes round to 0x1FE and says so.
    EXPECT_EQ(status(), "wrapped to the start: found at 0x0001FE");
    EXPECT_EQ(selectedCells(*view), across);
    EXPECT_TRUE(inView(*view, view->model()->index(0x20, 1)));
}

TEST_F(HexViewSearch, SearchStartsAtTheByteClicked) {
    // Making 0x1000 the current byte skips the match at 0x1FE, even though that one lies nearer
    // the start of the file.
    view->table()->setCurrentIndex(view->model()->indexOf(0x1000));
    ASSERT_TRUE(find("55AA"));
    EXPECT_EQ(status(), "found at 0x01F003");
}

TEST_F(HexViewSearch, NotFoundKeepsTheLastMatch) {
    ASSERT_TRUE(find("55 AA"));
    // Only "55 AA" from the first search is left selected: two cells.
    EXPECT_FALSE(find("12 34"));
    EXPECT_EQ(status(), "not found");
    EXPECT_EQ(selectedCells(*view).size(), 2u);
}

TEST_F(HexViewSearch, TextThatIsNoBytesShowsWhy) {
    const struct {
        const char* pattern;
        const char* reason;
    } cases[] = {
        {"55 A", "odd number of hex digits"},
        {"55 GA", "'G' is not a hex digit"},
        {"   ", "nothing to search for"},
        {"\xD0\x99\xD0\xA6", "'\xD0\x99' is not a hex digit"},  // the Russian layout
    };
    // This fixture has made no earlier search, so a rejected pattern must leave nothing selected.
    // The reason quotes the whole offending character, even one that takes two bytes in UTF-8.
    for (const auto& c : cases) {
        EXPECT_FALSE(find(c.pattern)) << c.pattern;
        EXPECT_EQ(status(), QString::fromUtf8(c.reason)) << c.pattern;
        EXPECT_TRUE(selectedCells(*view).empty()) << c.pattern;
    }
}

TEST(HexView, MarksTheSignatureTheContentWasRecognisedBy) {
    HexView view(QStringLiteral("ite.bin"), zjig::test::iteImage());
    const HexModel& m = *view.model();
    EXPECT_TRUE(view.contentLine()->text().startsWith(
        QStringLiteral("Content: ITE, e-flash signature at 0x00080")))
        << view.contentLine()->text().toStdString();
    // The sixteen signature bytes, 0x80-0x8F, and not one byte around them.
    for (size_t offset : {size_t{0x7F}, size_t{0x80}, size_t{0x8F}, size_t{0x90}}) {
        SCOPED_TRACE(offset);
        const QModelIndex cell = m.indexOf(offset);
        const bool marked = offset >= 0x80 && offset <= 0x8F;
        // Only marked bytes have any background; the others leave the role invalid, so the table's
        // own colours show.
        EXPECT_EQ(m.data(cell, Qt::BackgroundRole).isValid(), marked);
        if (marked) {
            EXPECT_EQ(m.data(cell, Qt::BackgroundRole).value<QColor>(), HexModel::markColour());
        }
        EXPECT_EQ(m.data(cell, Qt::ToolTipRole).toString().endsWith(": ITE e-flash signature"),
                  marked);
    }
    // A file the program cannot place marks nothing, and says so.
    HexView plain(QStringLiteral("zeros.bin"), Bytes(4096, 0x00));
    EXPECT_FALSE(plain.model()->data(plain.model()->indexOf(0), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(plain.contentLine()->text().startsWith(QStringLiteral("Content: unknown layout")));
}

TEST(HexView, SixteenMegabytesHaveEveryRowAndTheLastByteIsFound) {
    // 16 MB at 16 bytes a row makes 1 << 20 rows, so the last row starts at 0xFFFFF0, and the only
    // non-zero byte is the very last one, at 0xFFFFFF.
    Bytes bytes(16 << 20, 0x00);
    bytes.back() = 0xEE;
    HexView view(QStringLiteral("big.bin"), std::move(bytes));
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.model()->rowCount(), 1 << 20);
    EXPECT_EQ(text(*view.model(), (1 << 20) - 1, 0), "00FFFFF0");
    view.findField()->setText(QStringLiteral("EE"));
    ASSERT_TRUE(view.findNext());
    EXPECT_EQ(view.statusLine()->text(), "found at 0xFFFFFF");
    EXPECT_TRUE(inView(view, view.model()->indexOf((16 << 20) - 1)));
}

TEST(HexView, OpensAFileAndRefusesWhatIsNoFileToView) {
    zjig::test::TempDir dir;
    const std::string dump = dir.file("reading.bin");
    // Built with an explicit length, so the 0x00 byte is written too and the file holds all four
    // bytes.
    std::ofstream(dump, std::ios::binary) << std::string("\x55\xAA\x00\x01", 4);
    QString error;
    std::unique_ptr<HexView> view(openHexView(QString::fromStdString(dump), nullptr, &error));
    ASSERT_TRUE(view) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(view->windowTitle(), QString::fromUtf8("reading.bin \u2014 4 bytes (0x4)"));
    EXPECT_EQ(view->model()->bytes(), (Bytes{0x55, 0xAA, 0x00, 0x01}));
    // The view is made to delete itself when closed.
    EXPECT_TRUE(view->testAttribute(Qt::WA_DeleteOnClose));

    // An empty file is shown empty.
    const std::string empty = dir.file("empty.bin");
    std::ofstream(empty, std::ios::binary).flush();
    view.reset(openHexView(QString::fromStdString(empty), nullptr, &error));
    ASSERT_TRUE(view) << error.toStdString();
    EXPECT_EQ(view->model()->rowCount(), 0);
    view->findField()->setText(QStringLiteral("00"));
    // With no bytes there is no row to search, and the status reports a plain "not found".
    EXPECT_FALSE(view->findNext());
    EXPECT_EQ(view->statusLine()->text(), "not found");
    view.reset();

    // Larger than the view takes: refused, not cut short.
    const std::string huge = dir.file("huge.bin");
    // The comma expression creates the file before returning its path, and resize_file then makes
    // it one byte over the limit; the expected message shows the limit is 67108864 bytes, 64 MB.
    std::filesystem::resize_file((std::ofstream(huge), huge), kHexViewMaxBytes + 1);
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {
        {dir.file("missing.bin"), nullptr},  // the system's words
        {dir.path().string(), "is a directory, not a file"},
        {huge, "the file is 67108865 bytes; the hex view opens files of up to 64 MB"},
    };
    for (const auto& r : refused) {
        error.clear();
        EXPECT_EQ(openHexView(QString::fromStdString(r.path), nullptr, &error), nullptr) << r.path;
        const std::string prefix = r.path + ": ";
        EXPECT_EQ(error.toStdString().substr(0, prefix.size()), prefix);
        EXPECT_GT(error.size(), qsizetype(prefix.size()));
        if (r.reason) {
            EXPECT_EQ(error.toStdString(), prefix + r.reason);
        }
    }
}

// Opening a FIFO for reading can block until some writer opens it, so the call must give its
// answer without opening one.
TEST(HexView, RefusesAFifoWithoutWaitingForAWriter) {
    ZJIG_SKIP_WITHOUT_FIFOS();
    zjig::test::TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_TRUE(zjig::test::makeFifo(fifo));
    QString error;
    EXPECT_EQ(openHexView(QString::fromStdString(fifo), nullptr, &error), nullptr);
    EXPECT_EQ(error.toStdString(), fifo + ": is a pipe (FIFO), not a regular file");
}

}  // namespace
}  // namespace zjig::gui

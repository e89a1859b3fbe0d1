// The home page's lists of many pipelines, narrow and wide: only the tiles in or near the view are
// built, and the list scrolls to its end, keeps what it shows in place and selects as before.
#include "app/home_fixture.h"
#include "app/lazy_column.h"
#include "app/pipeline_tile.h"

#include <QScrollArea>
#include <QScrollBar>

namespace qv::test {
namespace {

constexpr int kPipelines = 200;

class PipelineListTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        // Descriptions of no line, one line and the most lines a tile shows: rows of three heights,
        // none of them the first row's for every row.
        const QString longText = QStringLiteral("orders by city and month ").repeated(40);
        for (int i = 0; i < kPipelines; ++i) {
            const QString description = i % 3 == 0 ? QString() : i % 3 == 1 ? QStringLiteral("Weekly") : longText;
            store_(pipelineNamed(QStringLiteral("p%1").arg(i), QStringLiteral("Pipeline %1").arg(i), description));
        }
    }

    LazyColumn *column() const { return visible<LazyColumn>(QString()); }

    QScrollArea *scrollOf(const LazyColumn *c) const
    {
        for (QWidget *w = c ? c->parentWidget() : nullptr; w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w))
                return scroll;
        return nullptr;
    }

    // The row's place in its scroll area's view.
    static QRect inView(const QScrollArea *scroll, const QWidget *row)
    {
        return QRect(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    }

    int builtTiles() const
    {
        int built = 0;
        for (PipelineTile *t : nav->findChildren<PipelineTile *>())
            built += t->isVisibleTo(nav.get()) ? 1 : 0;
        return built;
    }

    // The first row whose top is in the view.
    static int firstRowInView(const LazyColumn *c, const QScrollArea *scroll)
    {
        for (int i = 0; i < c->count(); ++i)
            if (const QWidget *row = c->row(i); row && inView(scroll, row).top() >= 0)
                return i;
        return -1;
    }
};

TEST_F(PipelineListTest, OnlyTheTilesNearTheViewAreBuiltWhereverItScrolls)
{
    for (const QSize size : {kNarrow, kWide}) {
        SCOPED_TRACE(size.width());
        open(size);
        LazyColumn *c = column();
        ASSERT_TRUE(c);
        QScrollArea *scroll = scrollOf(c);
        ASSERT_TRUE(scroll);
        ASSERT_EQ(c->count(), kPipelines);
        EXPECT_LT(builtTiles(), kPipelines / 2);
        ASSERT_TRUE(c->row(0));
        EXPECT_EQ(inView(scroll, c->row(0)).top(), c->mapTo(scroll->viewport(), QPoint(0, 0)).y());

        // The end shows the last tile whole, at the bottom of the list.
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
        QWidget *last = c->row(kPipelines - 1);
        ASSERT_TRUE(last);
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView(scroll, last))) << inView(scroll, last).y();
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_LT(builtTiles(), kPipelines / 2);
        EXPECT_FALSE(c->row(0));

        // A screen up: rows above are measured as they are built, and what was shown moves down by
        // exactly the screen, wherever the rows' heights differ from what they were counted as.
        const int top = firstRowInView(c, scroll);
        ASSERT_GE(top, 0);
        const int before = inView(scroll, c->row(top)).top();
        const int screen = scroll->viewport()->height() / 2;
        bar->setValue(bar->value() - screen);
        settle();
        ASSERT_TRUE(c->row(top));
        EXPECT_EQ(inView(scroll, c->row(top)).top(), before + screen);
        // And back to the start.
        bar->setValue(0);
        settle();
        ASSERT_TRUE(c->row(0));
        EXPECT_EQ(inView(scroll, c->row(0)).top(), c->mapTo(scroll->viewport(), QPoint(0, 0)).y());
        EXPECT_LT(builtTiles(), kPipelines / 2);
    }
}

TEST_F(PipelineListTest, ATileFarDownIsSelectedWhereItIs)
{
    open(kWide);
    LazyColumn *c = column();
    ASSERT_TRUE(c);
    QScrollArea *scroll = scrollOf(c);
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    const int value = bar->value();
    auto *tile = qobject_cast<PipelineTile *>(c->row(kPipelines - 1));
    ASSERT_TRUE(tile);
    const QString id = tile->objectName();
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(home->masterDetail()->selectedIndex(), kPipelines - 1);
    EXPECT_EQ(home->masterDetail()->editor()->pipeline()->id, id);
    auto *selected = qobject_cast<PipelineTile *>(c->row(kPipelines - 1));
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(bar->value(), value);
}

} // namespace
} // namespace qv::test

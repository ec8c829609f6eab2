// A page list that records what the page manager controller does to it: rows of (label,
// tag) whose tags follow the items through moves, the current row, the thumbnails set and
// cleared, and a visible range and selection the test sets.
#ifndef TOMECORE_TESTS_PAGELISTTESTSUPPORT_H
#define TOMECORE_TESTS_PAGELISTTESTSUPPORT_H

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "IPageManagerView.h"

namespace page_test {

class RecordingView : public tomecore::IPageManagerView {
public:
    void show() override {}
    void hide() override {}
    bool close() override { return true; }
    void setVisible(bool) override {}

    void populate(int aCount) override
    {
        ++populated;
        // Rows are added after those already present. Tags repeat after 26 rows: row 26 is
        // labelled 27 and tagged A again.
        for (int i = 0; i < aCount; ++i) rows.push_back({std::to_string(i + 1), std::string(1, char('A' + i % 26)), nullptr});
        current = 0;
    }
    void setThumbnail(int aIndex, const boost::shared_ptr<tomecore::IImageData> &aImage) override
    {
        // The call is recorded even when the index is outside the rows; only the row's own image
        // needs a valid index.
        thumbnails.push_back({aIndex, aImage});
        if (aIndex >= 0 && aIndex < int(rows.size())) rows[aIndex].image = aImage;
    }
    void clearThumbnail(int aIndex) override
    {
        cleared.push_back(aIndex);
        if (aIndex >= 0 && aIndex < int(rows.size())) rows[aIndex].image.reset();
    }
    void setCurrentPage(int aIndex) override { current = aIndex; }
    void getVisibleRange(int &aFirst, int &aLast) override
    {
        aFirst = visibleFirst;
        aLast = visibleLast;
    }
    // The selection is the rows selectedFirst to selectedLast; none when selectedFirst is -1.
    void getSelectedRange(int &aCount, int &aLowest, int &aHighest) override
    {
        // select(2, 4) counts 3 rows. With no selection the two bounds are left untouched, so a
        // caller must look at aCount first.
        aCount = selectedFirst < 0 ? 0 : selectedLast - selectedFirst + 1;
        if (aCount > 0) {
            aLowest = selectedFirst;
            aHighest = selectedLast;
        }
    }
    void select(int aFirst, int aLast)
    {
        selectedFirst = aFirst;
        selectedLast = aLast;
    }
    void moveItem(int aFrom, int aTo) override
    {
        const Row row = rows.at(aFrom);
        rows.erase(rows.begin() + aFrom);
        // aTo is a gap in the list before the removal, so a move down lands one lower. In ABCDE,
        // moving 1 to 4 erases B and inserts it at 3, giving ACDBE; moving 3 to 1 gives ADBCE.
        rows.insert(rows.begin() + (aTo > aFrom ? aTo - 1 : aTo), row);
    }
    void relabel(int aFirst, int aSecond) override
    {
        // The ends may come in either order and are clamped to the rows. With four rows,
        // relabel(5, 2) renews rows 2 and 3 as 3 and 4, leaving their tags alone.
        const int low = std::min(aFirst, aSecond), high = std::min<int>(std::max(aFirst, aSecond), rows.size() - 1);
        for (int i = std::max(low, 0); i <= high; ++i) rows[i].label = std::to_string(i + 1);
    }
    void removeItem(int aIndex) override
    {
        if (aIndex >= 0 && aIndex < int(rows.size())) rows.erase(rows.begin() + aIndex);
    }
    // aIndex may equal the row count, which appends. The + tag marks the new row in tags(), and
    // the rows after it keep their old labels until relabel is called.
    void insertItem(int aIndex) override { rows.insert(rows.begin() + aIndex, {std::to_string(aIndex + 1), "+", nullptr}); }

    std::string tags() const
    {
        std::string out;
        for (const Row &row : rows) out += row.tag;
        return out;
    }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const Row &row : rows) out.push_back(row.label);
        return out;
    }

    struct Row {
        std::string label, tag;
        boost::shared_ptr<tomecore::IImageData> image;  // the thumbnail shown, if any
    };
    std::vector<Row> rows;
    int populated = 0;
    // Stays -1 until populate or setCurrentPage is called, so a test can tell that no row was made
    // current.
    int current = -1;
    int visibleFirst = 0, visibleLast = 10;
    int selectedFirst = -1, selectedLast = -1;
    std::vector<std::pair<int, boost::shared_ptr<tomecore::IImageData>>> thumbnails;
    std::vector<int> cleared;
};

}  // namespace page_test

#endif

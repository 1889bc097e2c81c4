// Mask, ROI-click and colour-probe blocks (see TclInterface.h).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "script/TclInterface.h"

namespace lmsx {

namespace {

// These blocks close with a brace at the start of the line, unlike the indented closing line of
// the result lists.
constexpr const char* kBlockClosing = "}\n";

// An entry's or the block's closing line: "}" and a line feed, no letter or digit.
bool isClosingLine(const std::string& line)
{
    // The test for letters and digits tells a bare closing line from an entry that opens and
    // closes on one line: "{ 12 }" also ends in a brace but holds digits. The cast is needed
    // because isalnum is undefined for negative char values.
    return line.find("}\n") != std::string::npos &&
           std::none_of(line.begin(), line.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

// A null key is refused before listBlock builds the header line from it. A null list is treated
// like an empty one and writes a block with no entries, which replaces the masks stored before.
bool TclInterface::SetToolMasksParam(const char* tool, const char* key, const std::list<Tcl_Region>* masks)
{
    if (key == nullptr) {
        return false;
    }
    Block entries;
    if (masks != nullptr) {
        for (const Tcl_Region& region : *masks) {
            std::string line;
            appendRegion(line, region);
            entries.push_back(line + '\n');
        }
    }
    return writeValue(tool, key, listBlock(key, std::move(entries), kBlockClosing));
}

bool TclInterface::SetToolROIClicksParam(const char* tool, const char* key, const std::list<Point>* clicks)
{
    if (key == nullptr) {
        return false;
    }
    Block entries;
    if (clicks != nullptr) {
        for (const Point& point : *clicks) {
            std::string line;
            appendPoint(line, point);
            entries.push_back(line + '\n');
        }
    }
    return writeValue(tool, key, listBlock(key, std::move(entries), kBlockClosing));
}

bool TclInterface::SetColorProbeParam(const char* tool, const char* key, const std::list<Point>* points,
                                      std::vector<ColorProbe> probes)
{
    if (key == nullptr) {
        return false;
    }
    Block entries;
    if (points != nullptr) {
        auto probe = probes.begin();
        // Pairing stops at the shorter of the two sequences: three points with two probes write
        // two entries, and the third point is left out.
        for (auto point = points->begin(); point != points->end() && probe != probes.end(); ++point, ++probe) {
            std::string roi;
            appendCircleAt(roi, "roi", *point);
            std::string tolerance;
            appendHsi(tolerance, "color_tolerance", probe->tolerance);
            std::string average;
            appendHsi(average, "average_color", probe->averageColor);
            // GetToolColorProbeParam reads line by line, so the braces and the three values must
            // each keep a line of their own.
            entries.emplace_back("{\n");
            entries.push_back(roi + '\n');
            entries.push_back(tolerance + '\n');
            entries.push_back(average + '\n');
            entries.emplace_back("}\n");
        }
    }
    return writeValue(tool, key, listBlock(key, std::move(entries), kBlockClosing));
}

// Reads back what SetColorProbeParam writes. Points are appended while probes are cleared first,
// so the counts can only agree when the caller passes an empty points list.
bool TclInterface::GetToolColorProbeParam(const char* tool, const char* key, std::list<Point>& points,
                                          std::vector<ColorProbe>& probes)
{
    bool found = false;
    if (!FindParamLine(tool, key, found) || !found) {
        return false;
    }
    probes.clear();
    const Block& lines = block(m_block);
    bool inEntry = false;
    bool haveRoi = false;
    bool haveTolerance = false;
    bool haveAverage = false;
    ColorProbe probe{};
    // The scan starts below the key line and leaves out the tool block's last line, which closes
    // the tool and not this key.
    for (size_t i = m_line + 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!inEntry) {
            // The same kind of line closes an entry or the whole block; inEntry decides which.
            // Outside an entry it ends the scan.
            if (isClosingLine(line)) {
                break;
            }
            if (line.find('{') != std::string::npos) {
                inEntry = true;
                haveRoi = haveTolerance = haveAverage = false;
                probe = ColorProbe{};
            }
            continue;
        }
        if (isClosingLine(line)) {
            // A probe is stored only when all three values were read, whereas the point was stored
            // as soon as its roi line parsed. An entry with a good roi but no average colour
            // therefore leaves one point too many, and the final count comparison returns false.
            if (haveRoi && haveTolerance && haveAverage) {
                probes.push_back(probe);
            }
            inEntry = false;
        } else if (line.find("roi") != std::string::npos) {
            Tcl_Region region;
            if (ParseRegionParam(line.c_str(), region)) {
                points.push_back(Point{static_cast<double>(region.ints[0]), static_cast<double>(region.ints[1])});
                haveRoi = true;
            }
        } else if (line.find("color_tolerance") != std::string::npos) {
            // Keeping the old flag means a repeated line that fails to parse does not cancel an
            // earlier good one.
            haveTolerance = ParseColorHSIParam(line.c_str(), probe.tolerance) || haveTolerance;
        } else if (line.find("average_color") != std::string::npos) {
            haveAverage = ParseColorHSIParam(line.c_str(), probe.averageColor) || haveAverage;
        }
    }
    return probes.size() == points.size();
}

}  // namespace lmsx

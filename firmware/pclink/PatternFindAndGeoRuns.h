#pragma once
// One-shot runs of the two pattern searches: the pattern region is taught
// from the current image (no stored reference image) and searched for in the
// search region of the same image. The grey correlation search answers its
// matches in bytes, the edge-based geometric search in 32-bit words with the
// edge points it kept.
#include <cstdint>

#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1152: 21 unsigned 16-bit elements (search region, search settings, one
// pattern region); answers 17 + 16 M bytes.
void run_pattern_find_tool(CommsMgr& comms);

// 1220 and 1230: 22 + 8 R signed 32-bit words (search region, search
// settings, R word-form region entries: the pattern region, then masks);
// answers 1220 with 17 + 9 M + E words, E the encoded edge list.
void run_geo_tool(CommsMgr& comms);

}  // namespace lmsx::pclink

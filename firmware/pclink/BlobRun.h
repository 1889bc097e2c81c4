#pragma once
// One-shot run of the blob tool with every setting of the PC's blob dialog
// (region and masks, thresholds, hole filling, morphology, colour probes, the
// nine blob filters, sorting), answered with the blob statistics, every blob
// found, the probes' measured colours, the annotation when asked for and the
// filter outcome flags.
#include <cstdint>
#include <vector>

#include "pclink/CommsMgr.h"

namespace lmsx {
class BlobTool;
struct TY_BLOB_TOOL_PARAMS;
struct TY_BLOB_TOOL_RESULTS;
}  // namespace lmsx

namespace lmsx::pclink {

// The length in bytes that a blob request's own counts (regions R,
// morphology steps M, probes Q) give its layout, 13 + 21 R + 11 + M + 3 +
// 38 Q + 140; -1 when a count would lie past the request's end.
int32_t blobRequestLength(const unsigned char* request, int32_t length);

// Fills the record from a request whose length equals blobRequestLength.
// Creates the region record (sized to the current field of view) and the
// probes' regions; the record keeps them until the tool takes them over.
void parse_blob_tool_params(const CMF_Variant& request, TY_BLOB_TOOL_PARAMS& params);

// The reply of a run: 314 + 76 B + 12 Q bytes, plus the annotation's encoded
// length when the record asked for one and the tool holds it.
std::vector<unsigned char> pack_blob_tool_results(const BlobTool& tool, const TY_BLOB_TOOL_PARAMS& params,
                                                  const TY_BLOB_TOOL_RESULTS& results);

// 1133: a byte request that its layout must fill exactly (status 1
// otherwise); answers 1133 with pack_blob_tool_results, 174 zero bytes on
// refusal.
void run_blob_tool(CommsMgr& comms);

}  // namespace lmsx::pclink

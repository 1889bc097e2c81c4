#pragma once
// One inspection script in memory (a TclInterface) with a use count, into
// which the tools' latest results are written as result lines: at the end
// of an inspection (the running script, saved to the RAM disk) and for each
// logged or captured iteration (the entry's shared script, serialised to
// the PC).
//
// The write-back never adds lines: a key is written only where the tool's
// block already holds a line (or a test condition element) for it; a
// missing block, line or element is passed over without a message. Values
// are written through the script model's setters, in the order of the key
// tables of each writer (one source per tool family).
//
// The writers take a tool's records as a snapshot block (InspectionData.h)
// or as pointers. The block parts each writer reads, by type:
//   avggray      -, TY_AVGGRAY_TOOL_RESULTS, TY_AVGGRAY_TOOL_STATS
//   blob         TY_BLOB_TOOL_PARAMS, TY_BLOB_TOOL_RESULTS, TY_BLOB_TOOL_STATS
//   averagecolor AverageColorToolParams, AverageColorToolResults, AverageColorToolStats
//   colormatch   -, ColorMatchToolResults, TY_TOOL_STATS
//   bead         -, BeadToolResults, BeadToolStats
//   edge         -, TY_EDGE_TOOL_RESULTS, TY_EDGE_TOOL_STATS
//   object       -, TY_OBJECT_TOOL_RESULTS, TY_OBJECT_TOOL_STATS
//   locate       -, TY_LOCATE_TOOL_RESULTS, TY_LOCATE_TOOL_STATS
//   pattern      -, TY_PATTERN_FIND_TOOL_RESULTS, TY_PATTERN_FIND_TOOL_STATS
//   geo          TY_GEO_TOOL_PARAMS, TY_GEO_TOOL_RESULTS, TY_GEO_TOOL_STATS
//   measure      -, TY_MEASURE_TOOL_RESULTS, TY_MEASURE_TOOL_STATS
//   coordinate   -, CoordinateToolResults, CoordinateToolStats
//   profile_*    ProfileToolParams, ProfileToolResults, ProfileToolStats
//   barcode      TY_BARCODE_TOOL_PARAMS, BcrResults, TY_BARCODE_TOOL_STATS
//   ocr          -, OcrResults, OcrStatistics
//   str          -, StringToolResults, StringToolStats
//   math         -, MathToolResults, MathToolStats
//   test         TY_TEST_TOOL_PARAMS, TY_TEST_TOOL_RESULTS, TY_TEST_TOOL_STATS
//   comm         -, TY_COMM_TOOL_RESULTS, TY_COMM_TOOL_STATS
//   inspmgr      -, TY_INSPMGR_TOOL_RESULTS, TY_INSPMGR_TOOL_STATS
// A writer that needs the parameters (blob, geo, averagecolor, profile,
// barcode) writes the keys that depend on them only when they are there.
//
// Records missing from a block are handled per writer: "independent"
// writers write the result keys with a results record and the statistics
// keys with a statistics record; "all or nothing" writers print one console
// message for the first missing record (script model, results, statistics)
// and write nothing; "results first" writers need the results record and
// write the statistics keys only with a statistics record.
//
// No lock: a caller that shares an object between tasks serialises the
// writers and the use count itself.
#include <cstddef>
#include <cstdint>

#include "inspection/InspectionData.h"
#include "script/TclScriptModel.h"

namespace lmsx {

class TclInterface;
struct BcrResults;
struct CoordinateToolResults;
struct MathToolResults;
struct OcrResults;
struct StringToolResults;
struct TY_TOOL_STATS;

class InspectionScript {
public:
    // With a name: a script model that reads from and writes to that file
    // (nothing read yet). With null: no script model. Use count 1.
    explicit InspectionScript(const char* fileName);
    ~InspectionScript();
    InspectionScript(const InspectionScript&) = delete;
    InspectionScript& operator=(const InspectionScript&) = delete;

    // The script model, null without one. Its owner may set its file name
    // before Out2File.
    TclInterface* GetTclInterface() { return m_script; }

    // Read the model from the "Inspect.tcl" member of the stored inspection
    // named by the file name, or from the plain file. False without a model
    // or when nothing could be read.
    bool InitFromInspectionContainer();
    bool InitFromTclFile();
    // Stores a pointer to the script's tool definitions (script order);
    // without a model the destination is left unchanged.
    void GetToolDefs(const ToolDefList** defs);
    // Writes the model to its file; nothing without a model.
    void Out2File();
    // The script text in a new buffer (free it with TclValueTexts::
    // DeleteString) and its length; without a model neither is touched.
    void Out2Buffer(int32_t& length, char** buffer);
    // The flat form in a new buffer (free it with DeleteString) and its
    // length; null, length untouched, without a model.
    char* serialize(int32_t& length);

    int32_t get_script_count() const { return m_count; }
    void increment_script_count() { ++m_count; }
    // Down by one, never below 1: the last holder deletes the object.
    void decrement_script_count();

    // Writes one tool's records with the writer of its type; types without
    // a writer (template, camera, illadj, fov_obsolete, trigger, focus) are
    // passed over.
    void update_tool_tcl_interface(const char* tool, TOOLTYPE type, TY_TOOL_DATA_UNION data);

    // Grey-level, blob and colour tools.
    void update_avggray_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data);
    void update_blob_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateAverageColorTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateColormatchTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateBeadTCL(const char* tool, TY_TOOL_DATA_UNION data);

    // Edge, location and measuring tools.
    void UpdateEdgeToolTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateObjectToolTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateLocateToolTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdatePatternToolTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void update_geo_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateMeasureToolTCL(const char* tool, TY_TOOL_DATA_UNION data);
    void UpdateCoordinateToolTCL(const char* tool, const CoordinateToolResults* results,
                                 const TY_TOOL_STATS* stats);
    // Both profile words; the parameters' shape picks the line or circle keys.
    void UpdateProfileToolTCL(const char* tool, TY_TOOL_DATA_UNION data);

    // Reading, logic, communication and inspection manager tools. The
    // barcode writer takes "tool_status" from the separate results record,
    // whether or not the block holds one.
    void update_barcode_tcl_interface(const char* tool, const BcrResults* status, TY_TOOL_DATA_UNION data);
    void UpdateOcrToolTCL(const char* tool, const OcrResults* results, const TY_TOOL_STATS* stats);
    void UpdateStringToolTCL(const char* tool, const StringToolResults* results, const TY_TOOL_STATS* stats);
    void UpdateMathToolTCL(const char* tool, const MathToolResults* results, const TY_TOOL_STATS* stats);
    void update_test_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data);
    void update_comm_tool_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data);
    void update_inspmgr_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data);

private:
    // The all-or-nothing check: true when the model and both records are
    // there; otherwise prints "InspectionScript::<name> ERROR - NULL ...
    // pointer" for the first that is missing.
    bool allPresent(const char* writer, const void* results, const void* stats) const;

    TclInterface* m_script;
    int32_t m_count;
};

}  // namespace lmsx

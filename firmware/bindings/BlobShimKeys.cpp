// The blob binding's keys: one parser per parameter key, shared by the
// parameter list and the instance call, and the answers of the result keys.
#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bindings/BlobFeatures.h"
#include "bindings/BlobShim.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"

namespace lmsx {

namespace {

using P = TY_BLOB_TOOL_PARAMS;
using namespace blob_features;

// FLAG reads "true" in any letter case or "1" in an instance call, EXACT_FLAG
// only "true" or "1" as written; at creation both read any letter case.
enum class Kind { INTEGER, FLAG, EXACT_FLAG, THRESHOLD_TYPE, BLOB_TYPE, REAL, POINT };

// One row ties a script key to a member of the parameter block. The kind decides which member
// pointer is followed: REAL uses real, POINT uses neither because setParameter and answerParameter
// name reference_point directly, and each other kind uses integer. A row whose kind and pointer
// disagree would make those methods go through a null member pointer. setAfterCreation false keeps
// a key out of the instance call, for setting and for reading.
struct ParameterKey {
    const char* key;
    Kind kind;
    int32_t P::*integer;
    double P::*real;
    bool setAfterCreation;
};

// Fills the integer pointer and leaves real null, which resetParameter relies on to tell the two
// apart. Flags and word choices come through here too, since they are stored as int32_t.
constexpr ParameterKey integerKey(const char* key, int32_t P::*field, Kind kind = Kind::INTEGER,
                                  bool after = true)
{
    return {key, kind, field, nullptr, after};
}
// Real keys are settable after creation without exception; a creation-only one would need its own
// argument here, as integerKey has.
constexpr ParameterKey realKey(const char* key, double P::*field) { return {key, Kind::REAL, nullptr, field, true}; }

// A row here is enough to make a key settable, readable and, through its member pointer,
// resettable. Rows are found by exact name, so their order is free, but with a duplicate name only
// the first row would be found.
constexpr ParameterKey kParameters[] = {
    integerKey("param_threshold", &P::threshold),
    integerKey("param_adaptive_high", &P::adaptive_high),
    integerKey("param_adaptive_low", &P::adaptive_low),
    integerKey("param_reject_level", &P::reject_level),
    integerKey("param_min_size", &P::min_blob_size),
    integerKey("param_max_blob_size", &P::max_blob_size),
    integerKey("param_max_hole_size", &P::max_hole_size),
    integerKey("param_area_min", &P::area_min),
    integerKey("param_area_max", &P::area_max),
    integerKey("param_sort_order", &P::sort_order),
    integerKey("param_sort_direction", &P::sort_direction),
    integerKey("param_threshold_type", &P::blob_threshold_type, Kind::THRESHOLD_TYPE),
    integerKey("param_blob_type", &P::blob_type, Kind::BLOB_TYPE),
    integerKey("param_discard_edge_blobs", &P::discard_edge_blobs, Kind::EXACT_FLAG),
    integerKey("param_fill_holes", &P::fill_holes, Kind::EXACT_FLAG),
    integerKey("param_compute_optional_stats", &P::compute_optional_stats, Kind::EXACT_FLAG),
    integerKey("param_generate_annotation", &P::generate_annotation, Kind::EXACT_FLAG),
    integerKey("param_find", &P::find, Kind::FLAG),
    integerKey("param_force_absolute", &P::force_absolute, Kind::FLAG),
    integerKey("param_enable_rotation", &P::enable_rotation, Kind::FLAG),
    integerKey("param_use_area", &P::use_area, Kind::FLAG),
    integerKey("param_use_perimeter", &P::use_perimeter, Kind::FLAG),
    integerKey("param_use_compactness", &P::use_compactness, Kind::FLAG),
    integerKey("param_use_major_axis_length", &P::use_major_axis_length, Kind::FLAG),
    integerKey("param_use_minor_axis_length", &P::use_minor_axis_length, Kind::FLAG),
    integerKey("param_use_major_axis_angle", &P::use_major_axis_angle, Kind::FLAG),
    integerKey("param_use_eccentricity", &P::use_eccentricity, Kind::FLAG),
    integerKey("param_use_min_radius", &P::use_min_radius, Kind::FLAG),
    integerKey("param_use_max_radius", &P::use_max_radius, Kind::FLAG),
    // The tool learns with these at its initialisation only.
    integerKey("param_remote_teach_enabled", &P::remote_teach_enabled, Kind::FLAG, false),
    integerKey("param_apply_smoothing", &P::apply_smoothing, Kind::FLAG, false),
    realKey("param_reference_angle", &P::reference_angle),
    realKey("param_perimeter_min", &P::perimeter_min),
    realKey("param_perimeter_max", &P::perimeter_max),
    realKey("param_compactness_min", &P::compactness_min),
    realKey("param_compactness_max", &P::compactness_max),
    realKey("param_major_axis_length_min", &P::major_axis_length_min),
    realKey("param_major_axis_length_max", &P::major_axis_length_max),
    realKey("param_minor_axis_length_min", &P::minor_axis_length_min),
    realKey("param_minor_axis_length_max", &P::minor_axis_length_max),
    realKey("param_major_axis_angle_min", &P::major_axis_angle_min),
    realKey("param_major_axis_angle_max", &P::major_axis_angle_max),
    realKey("param_eccentricity_min", &P::eccentricity_min),
    realKey("param_eccentricity_max", &P::eccentricity_max),
    realKey("param_minradius_min", &P::minradius_min),
    realKey("param_minradius_max", &P::minradius_max),
    realKey("param_maxradius_min", &P::maxradius_min),
    realKey("param_maxradius_max", &P::maxradius_max),
    {"param_reference_point", Kind::POINT, nullptr, nullptr, true},
};

// Used at creation only; an instance call compares with "adaptive" directly in parseIntegerValue,
// so a word added here is not known there.
constexpr WordValue kBlobShimKeysThresholdTypes[] = {{"absolute", BLOB_THRESHOLD_ABSOLUTE}, {"adaptive", BLOB_THRESHOLD_ADAPTIVE}};
// Also a creation-only table: the instance call tells only "dark_blobs" from the rest.
constexpr WordValue kBlobTypes[] = {{"dark_blobs", BLOB_DARK},
                                    {"bright_blobs", BLOB_BRIGHT},
                                    {"color_blobs", BLOB_COLOR},
                                    {"inverted_color_blobs", BLOB_INVERTED_COLOR}};

// Linear search with a case-sensitive comparison. The pointer refers to the static table, so it
// stays valid and is not to be freed; null means the key is no parameter, which callers use to go
// on to the result keys.
const ParameterKey* findParameter(const char* key)
{
    for (const ParameterKey& entry : kParameters) {
        if (std::strcmp(entry.key, key) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// The integer value of an integer-valued key's word; false when refused
// (an unknown threshold type at creation).
bool parseIntegerValue(Kind kind, const char* text, bool creation, int32_t& value)
{
    switch (kind) {
    case Kind::INTEGER:
        value = integerOfWord(text);
        return true;
    // The reader depends on the caller's phase: "TRUE" gives 1 in both phases for this kind, while
    // for EXACT_FLAG below it gives 1 at creation and 0 in an instance call.
    case Kind::FLAG:
        value = (creation ? flagOfWord(text) : Shim::IsTrue(text)) ? 1 : 0;
        return true;
    case Kind::EXACT_FLAG:
        value = (creation ? flagOfWord(text) : exactFlagOfWord(text)) ? 1 : 0;
        return true;
    case Kind::THRESHOLD_TYPE:
        // At creation an unknown word is refused and becomes an error in setParameter. Later there
        // is no refusal: "adaptive" selects the adaptive type and any other word the absolute one.
        if (creation) {
            return parseExactWord(text, kBlobShimKeysThresholdTypes, value);
        }
        value = std::strcmp(text, "adaptive") == 0 ? BLOB_THRESHOLD_ADAPTIVE : BLOB_THRESHOLD_ABSOLUTE;
        return true;
    case Kind::BLOB_TYPE:
        if (creation) {
            // Unlike the threshold type, an unknown blob type does not fail the creation; it falls
            // back to dark blobs.
            if (!parseExactWord(text, kBlobTypes, value)) {
                value = BLOB_DARK;
            }
        } else {
            // Exact match for dark, bright for every other word, so the result here can differ
            // from what the same word gives at creation.
            value = std::strcmp(text, "dark_blobs") == 0 ? BLOB_DARK : BLOB_BRIGHT;
        }
        return true;
    // REAL and POINT have no int32_t to fill; setParameter handles both before calling, so this
    // branch only guards against a kind added without a case.
    default:
        return false;
    }
}

// The list answers: the elements joined by one blank, in blob order.
template <class Format>
std::string joined(const std::vector<TY_BLOB_DATA>& blobs, Format format)
{
    std::string text;
    for (const TY_BLOB_DATA& blob : blobs) {
        // The blank goes before each element but the first, so three areas 5, 7 and 9 give "5 7 9"
        // with no trailing blank, and no blobs give an empty text. The test works because the
        // formats used here never return an empty element.
        if (!text.empty()) {
            text += ' ';
        }
        text += format(blob);
    }
    return text;
}

std::string realText(float value)
{
    // "%f" writes six decimals, so 1.5 becomes "1.500000". The largest float has 39 digits before
    // the point, which with sign, point and decimals makes 47 characters, so 64 are enough for any
    // float.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

}  // namespace

// Stores one key's value in m_params without touching the tool; the caller has to initialise the
// tool afterwards for the value to take effect. It does not look at setAfterCreation either, since
// creation may set every key: ParseTclRegression makes that test before calling.
int BlobShim::setParameter(Tcl_Interp* interp, const char* key, const char* text, bool creation)
{
    const ParameterKey* entry = findParameter(key);
    if (entry == nullptr) {
        return badValue(interp, "blob key", key);
    }
    if (entry->kind == Kind::POINT) {
        m_params.reference_point = pointOfWords(text);
    } else if (entry->kind == Kind::REAL) {
        // The arrow binds tighter than the member-pointer operator, so this reads as
        // m_params.*(entry->real).
        m_params.*entry->real = realOfWord(text);
    } else {
        // Parsed into a local first, so that a refused word leaves the stored parameter as it was.
        int32_t value = 0;
        if (!parseIntegerValue(entry->kind, text, creation, value)) {
            return badValue(interp, key, text);
        }
        m_params.*entry->integer = value;
    }
    return TCL_OK;
}

// Puts a numeric, flag or word key back to the value a freshly constructed parameter block holds,
// so the defaults are kept in that type alone. An unknown key is ignored, and the tool is not
// initialised again here.
void BlobShim::resetParameter(const char* key)
{
    const ParameterKey* entry = findParameter(key);
    const TY_BLOB_TOOL_PARAMS defaults;
    if (entry != nullptr && entry->real != nullptr) {
        m_params.*entry->real = defaults.*entry->real;
    } else if (entry != nullptr && entry->integer != nullptr) {
        m_params.*entry->integer = defaults.*entry->integer;
    }
}

// Answers from m_params, not from the tool. False means the interpreter's result was not set,
// either because the key is no parameter or because it belongs to creation only, and the caller
// may try the result keys.
bool BlobShim::answerParameter(Tcl_Interp* interp, const char* key)
{
    const ParameterKey* entry = findParameter(key);
    if (entry == nullptr || !entry->setAfterCreation) {
        return false;
    }
    if (entry->kind == Kind::POINT) {
        setNewedStringResult(interp, Point2String(m_params.reference_point));
    } else if (entry->kind == Kind::REAL) {
        setDoubleResult(interp, m_params.*entry->real);
    } else {
        // Flags and word choices are answered as their stored integers, not as the words that set
        // them.
        setIntResult(interp, m_params.*entry->integer);
    }
    return true;
}

// Sets when there is a value for a key that allows it, then answers the key in either case. For
// example, param_fill_holes with "1" stores 1, initialises the tool with the whole block and
// answers 1. A value given with a result key or a creation-only key is ignored.
int BlobShim::ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc > 3) {
        return wrongArgs(interp, "blob ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    const ParameterKey* entry = findParameter(key);
    if (objc == 3 && entry != nullptr && entry->setAfterCreation) {
        // A refused value returns before the initialisation, so the tool keeps running with its
        // former parameters and the script gets the message from badValue.
        if (setParameter(interp, key, Tcl_GetString(objv[2]), false) != TCL_OK) {
            return TCL_ERROR;
        }
        m_tool->initialize(m_params);
    }
    // Parameters are tried first, and results only when that fails. A key neither knows is no
    // error: the script gets an empty result and TCL_OK.
    if (!answerParameter(interp, key) && !answerResult(interp, key)) {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

// Tries the keys in stages: whole-number results, features of the largest and smallest blob,
// single points and lists, then the plural feature lists. Each stage sets the interpreter's result
// before returning true; false leaves it untouched for the caller to clear.
bool BlobShim::answerResult(Tcl_Interp* interp, const char* key)
{
    const TY_BLOB_TOOL_RESULTS& r = *m_results;
    // Built anew on each call, because the values are copied from the current results. Being
    // searched first, it answers the two blob area keys as integers before the prefix stage can
    // see them.
    const struct {
        const char* key;
        int32_t value;
    } integers[] = {{"result_success", r.success},
                    {"result_execution_time", r.execution_time},
                    {"result_num_blobs", r.total_number_of_blobs},
                    {"result_total_area", r.total_area_for_all_blobs},
                    {"result_threshold", r.actual_threshold},
                    {"result_status", r.status},
                    {"result_largest_blob_area", r.largest_blob.area},
                    {"result_smallest_blob_area", r.smallest_blob.area}};
    for (const auto& entry : integers) {
        if (std::strcmp(key, entry.key) == 0) {
            setIntResult(interp, entry.value);
            return true;
        }
    }
    // A key here is a prefix followed by a feature's singular name; what is left after the prefix
    // is compared with the feature tables. A matching prefix with an unknown remainder is not
    // refused at once but falls through to the later stages.
    for (const auto& [prefix, blob] : {std::pair{kLargest, &r.largest_blob}, std::pair{kSmallest, &r.smallest_blob}}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(key, prefix, length) != 0) {
            continue;
        }
        for (const Feature& feature : kFeatures) {
            if (std::strcmp(key + length, feature.name) == 0) {
                setDoubleResult(interp, blob->*feature.field);
                return true;
            }
        }
        for (const PointFeature& feature : kPointFeatures) {
            if (std::strcmp(key + length, feature.name) == 0) {
                setStringResult(interp, pointText((blob->*feature.field).x, (blob->*feature.field).y).c_str());
                return true;
            }
        }
    }
    if (std::strcmp(key, "result_location_point") == 0) {
        setStringResult(interp,
                        pointText(r.trans_rot.rotation_origin_x, r.trans_rot.rotation_origin_y).c_str());
    } else if (std::strcmp(key, "result_offset") == 0) {
        setStringResult(interp, pointText(r.rwc_offset.x, r.rwc_offset.y).c_str());
    } else if (std::strcmp(key, "result_rotation") == 0) {
        setDoubleResult(interp, r.trans_rot.rotation_in_degrees);
    } else if (std::strcmp(key, "result_areas") == 0) {
        // Areas are listed as whole numbers, whereas the feature lists below write each value with
        // six decimals.
        setStringResult(interp,
                        joined(r.blobs, [](const TY_BLOB_DATA& b) { return std::to_string(b.area); }).c_str());
    } else {
        // Plural names give one element per blob in the order of r.blobs, so the elements at the
        // same position in different lists belong to the same blob.
        for (const Feature& feature : kFeatures) {
            if (std::strcmp(key, feature.plural) == 0) {
                setStringResult(
                    interp, joined(r.blobs, [&](const TY_BLOB_DATA& b) { return realText(b.*feature.field); }).c_str());
                return true;
            }
        }
        for (const PointFeature& feature : kPointFeatures) {
            if (std::strcmp(key, feature.plural) == 0) {
                setStringResult(
                    interp, joined(r.blobs, [&](const TY_BLOB_DATA& b) { return pointText((b.*feature.field).x, (b.*feature.field).y); }).c_str());
                return true;
            }
        }
        return false;
    }
    return true;
}

}  // namespace lmsx

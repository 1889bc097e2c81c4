// The blob binding towards the test tools: conditions on the counts, on the
// largest and smallest blob, and on the n-th blob of the sorted list.
#include <tcl.h>

#include <string>

#include "bindings/BlobFeatures.h"
#include "bindings/BlobShim.h"

namespace lmsx {

namespace {

using namespace blob_features;

// The n-th blob (from 1) a condition names; null when the index is 0 or
// beyond the list.
const TY_BLOB_DATA* indexedBlob(const TY_BLOB_TOOL_RESULTS& results, int32_t index)
{
    // Negative indices are rejected before the cast to size_t, which would turn them into huge
    // ones. With three blobs, 1 to 3 give elements 0 to 2, and 4 gives null.
    if (index < 1 || static_cast<size_t>(index) > results.blobs.size()) {
        return nullptr;
    }
    return &results.blobs[static_cast<size_t>(index) - 1];
}

// The value of an n-th-blob key for one blob.
float nthValue(const char* name, const TY_BLOB_DATA& blob)
{
    // The area is handled apart because kFeatures has no row for it. A name found in neither place
    // yields 0, so a new key needs its row in the table to be measured.
    if (std::string(name) == "result_areas") {
        return static_cast<float>(static_cast<uint32_t>(blob.area));
    }
    for (const Feature& feature : kFeatures) {
        if (std::string(name) == feature.plural) {
            return blob.*feature.field;
        }
    }
    return 0.0f;
}

}  // namespace

bool BlobShim::evaluateBlobFloatTest(std::list<TestCondition>* conditions, const char* name, float value, bool teach)
{
    return plainConditionPasses(conditions, name, value, teach);
}

bool BlobShim::evaluateNthBlobFloatTest(std::list<TestCondition>* conditions, const char* name, bool angle,
                                        bool teach)
{
    // A condition that is absent, not enabled, or has index 0 passes without a measurement. One
    // that names a blob which was not found fails: with three blobs, a condition on the fourth is
    // a failed test, not a skipped one.
    TestCondition condition;
    if (!GetSpecificCondition(conditions, name, condition) || condition.enabled != 1 ||
        condition.elementIndex == 0) {
        return true;
    }
    const TY_BLOB_DATA* blob = indexedBlob(*m_results, condition.elementIndex);
    if (blob == nullptr) {
        return false;
    }
    const float value = nthValue(name, *blob);
    // The angular check looks the condition up again in the list by name, while the plain limits
    // are applied to the local copy fetched above.
    if (angle) {
        return EvaluateAngularCondition(conditions, teach, name, value) != 0;
    }
    return withinConditionLimits(condition, value, teach);
}

int BlobShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const TY_BLOB_TOOL_RESULTS& r = *m_results;
    bool verdict = true;
    // The argument is worked out before the verdict is combined, so a failed check does not keep
    // the later conditions from being evaluated.
    auto check = [&](bool passed) { verdict = passed && verdict; };
    check(evaluateBlobFloatTest(conditions, "result_num_blobs", static_cast<float>(static_cast<uint32_t>(r.total_number_of_blobs)), teach));
    check(evaluateBlobFloatTest(conditions, "result_total_area", static_cast<float>(static_cast<uint32_t>(r.total_area_for_all_blobs)), teach));
    // The same checks run for both extreme blobs, with the key built from the prefix, for example
    // "result_largest_blob_" and "area". UpdateTest builds its keys in the same way, and the two
    // must stay in step.
    for (const auto& [prefix, blob] : {std::pair{kLargest, &r.largest_blob}, std::pair{kSmallest, &r.smallest_blob}}) {
        const std::string area = std::string(prefix) + "area";
        check(evaluateBlobFloatTest(conditions, area.c_str(), static_cast<float>(static_cast<uint32_t>(blob->area)), teach));
        for (const Feature& feature : kFeatures) {
            const std::string name = std::string(prefix) + feature.name;
            const float value = blob->*feature.field;
            // Features marked as angles go to the angular evaluation, the others to the plain
            // limits.
            check(feature.angle ? EvaluateAngularCondition(conditions, teach, name.c_str(), value) != 0
                                : evaluateBlobFloatTest(conditions, name.c_str(), value, teach));
        }
    }
    // The n-th-blob conditions use the plural keys, and each takes its blob from its own element
    // index, so the area and the perimeter may be tested on different blobs.
    check(evaluateNthBlobFloatTest(conditions, "result_areas", false, teach));
    for (const Feature& feature : kFeatures) {
        check(evaluateNthBlobFloatTest(conditions, feature.plural, feature.angle, teach));
    }
    // The verdict travels through pass; the return value is 0 whether the test passed or failed.
    pass = verdict;
    return 0;
}

void BlobShim::updateConditionNthBlob(std::list<TestCondition>* conditions, const char* name)
{
    // The local copy serves only to find the index; the new value is written through the list by
    // name. Whether the condition is enabled plays no part here, unlike in the evaluation.
    TestCondition condition;
    if (!GetSpecificCondition(conditions, name, condition)) {
        return;
    }
    // An index of 0 or one past the last blob leaves the condition as it was.
    if (const TY_BLOB_DATA* blob = indexedBlob(*m_results, condition.elementIndex)) {
        updateCondition(conditions, name, nthValue(name, *blob));
    }
}

void BlobShim::UpdateTest(std::list<TestCondition>* conditions)
{
    const TY_BLOB_TOOL_RESULTS& r = *m_results;
    // The counts and areas are passed as unsigned integers here, whereas EvaluateTest turns them
    // into floats.
    updateCondition(conditions, "result_num_blobs", static_cast<unsigned int>(r.total_number_of_blobs));
    updateCondition(conditions, "result_total_area", static_cast<unsigned int>(r.total_area_for_all_blobs));
    for (const auto& [prefix, blob] : {std::pair{kLargest, &r.largest_blob}, std::pair{kSmallest, &r.smallest_blob}}) {
        updateCondition(conditions, (std::string(prefix) + "area").c_str(), static_cast<unsigned int>(blob->area));
        for (const Feature& feature : kFeatures) {
            updateCondition(conditions, (std::string(prefix) + feature.name).c_str(), blob->*feature.field);
        }
    }
    updateConditionNthBlob(conditions, "result_areas");
    for (const Feature& feature : kFeatures) {
        updateConditionNthBlob(conditions, feature.plural);
    }
}

}  // namespace lmsx

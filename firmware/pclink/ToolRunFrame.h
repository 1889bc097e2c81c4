#pragma once
// What every one-shot tool run shares: the checks before a run (the
// request's tag and length, an idle inspection manager and a camera that
// snaps on request), and the reply, which on any status but 0 is the run's
// zero-filled refusal array instead of the results.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "messaging/TagRect.h"
#include "pclink/CommsMgr.h"
#include "pclink/PcRowSupport.h"

namespace lmsx {
class ROIData;
}

namespace lmsx::pclink {

// The reply of one run: its tag and the elements a refusal carries.
struct ToolRunReply {
    uint16_t tag;
    int32_t refusalCount;
};

// True when the inspection manager is idle and the camera snaps on request,
// the only state in which a run may use the engine and the active image.
bool toolRunModesAllow();

// Checks the request before anything is built: its tag must be `tag` and it
// must hold at least `elements` elements (status 1 otherwise; a longer
// request is read up to its layout), and the modes must allow a run
// (status 3). On false the status word is set and the caller only answers.
bool toolRunRequestAccepted(CommsMgr& comms, uint16_t tag, int32_t elements);

// Sends the run's reply with the current status word: `elements` when it is
// 0, the zero-filled refusal otherwise. The reply's tag names the element
// type (bytes or 32-bit words).
template <typename Element>
void sendToolRunReply(CommsMgr& comms, const ToolRunReply& reply, std::vector<Element>& elements)
{
    if (comms.status() != CommsMgr::kDone) {
        elements.assign(static_cast<size_t>(reply.refusalCount), Element{});
    }
    replyArray(comms, reply.tag, elements.data(), static_cast<int32_t>(elements.size()));
}

// A new, empty region record over the current field of view; the caller
// owns it (until a tool takes it over).
ROIData* newFovRegion();

// Resets the engine's template and edge-point memory, which the edge,
// object, blob and pattern-search tools fill.
void resetEngineTemplate();

// The console lines of an annotation that did not fit the space its reply
// reserved for it (`annotationClass` names it).
void reportAnnotationOverflow(const char* annotationClass, uint32_t needed, uint32_t available);

// A count in a request's layout: the signed 32-bit element at `index` (read
// most significant byte first at that byte offset of a byte array); 0 when
// the request has another tag or is too short to hold it.
int32_t layoutCount(const CMF_Variant& request, uint16_t tag, int32_t index = 0);

// The elements of a layout of `fixed` elements and `each` more per counted
// entry. A negative count, or a length no request can have, gives INT32_MAX,
// so that the length check refuses the request.
int32_t countedLayoutLength(int64_t fixed, int64_t each, int64_t count);

// toolRunRequestAccepted for a layout of `fixed` elements and `each` more
// per entry, counted by the element at `countIndex`; that count in `entries`.
bool countedRequestAccepted(CommsMgr& comms, uint16_t tag, int32_t countIndex, int64_t fixed, int64_t each,
                            int32_t& entries);

// The current field of view, which sizes a run's rasterised regions (empty
// without a camera).
tagRECT toolRunFieldOfView();

// A reply buffer of `fixed` bytes and room for the annotation after them.
template <typename Annotation>
std::vector<unsigned char> toolRunReplyBuffer(size_t fixed, const Annotation* annotation)
{
    return std::vector<unsigned char>(fixed + (annotation != nullptr ? annotation->computeEncodedLength() : 0));
}

// Encodes the tool's annotation (when it holds one) into the reply's bytes
// from `at` to the end; reports when it does not fit.
template <typename Annotation>
void encodeToolRunAnnotation(const Annotation* annotation, const char* annotationClass,
                             std::vector<unsigned char>& bytes, size_t at)
{
    if (annotation == nullptr) {
        return;
    }
    const auto available = static_cast<uint32_t>(bytes.size() - at);
    if (!annotation->encode(bytes.data() + at, available)) {
        reportAnnotationOverflow(annotationClass, annotation->computeEncodedLength(), available);
    }
}

// The longest list a line-tool reply can count in its 16-bit fields.
constexpr size_t kLongestToolRunList = 65535;

// Writes the grey profile and then the halved strength profile at the cursor.
void writeLineProfiles(unsigned char* out, int& cursor, const std::vector<uint8_t>& profile,
                       const std::vector<int16_t>& strength);

// The element of a signed 16-bit strength that the line-tool replies carry:
// the strength halved with its sign kept, low 8 bits.
inline unsigned char halvedStrength(int16_t strength) { return static_cast<unsigned char>(strength >> 1); }

}  // namespace lmsx::pclink

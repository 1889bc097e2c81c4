// Messages of the comm ports to the remote-command task.
#include "runtime/portstead/RCCMessages.h"

#include <cstring>

namespace lmsx {

namespace {

// Packs comm-port events into CMF commands and unpacks them again. A command text travels as a
// heap copy whose address sits beside the port number in a uint32_t array; storeElement and
// loadElement share that layout. The receiving side reads the pair with readRccCommandMessage and
// releases text and array with freeRccCommandMessage.
constexpr int32_t kElements = 2;
// With 8-byte pointers an element takes two words and the array four; with 4-byte pointers, one
// and two.
constexpr size_t kWordsPerElement = sizeof(uintptr_t) / sizeof(uint32_t);

void storeElement(uint32_t* words, int index, uintptr_t value) {
    // Copied bytewise, as a uint32_t array does not promise the alignment of a pointer.
    std::memcpy(words + index * kWordsPerElement, &value, sizeof value);
}

uintptr_t loadElement(const uint32_t* words, int index) {
    uintptr_t value = 0;
    std::memcpy(&value, words + index * kWordsPerElement, sizeof value);
    return value;
}

}  // namespace

CMF_Command_VAR* newRccClientMessage(TY_COMM_PORT_ID port) {
    CMF_Variant param;
    param.tag = VT_UI4;
    param.value.u32 = static_cast<uint32_t>(port);
    return new CMF_Command_VAR(RCC_MSG_CLIENT_CONNECTED, param);
}

CMF_Command_VAR* newRccCommandMessage(TY_COMM_PORT_ID port, const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    auto* words = new uint32_t[kElements * kWordsPerElement];
    storeElement(words, 0, static_cast<uintptr_t>(static_cast<uint32_t>(port)));
    storeElement(words, 1, reinterpret_cast<uintptr_t>(copy));
    CMF_Variant param;
    param.tag = VT_ARRAY_UI4;
    // Counts elements, not words, and must match the test in readRccCommandMessage.
    param.count = kElements;
    param.value.u32s = words;
    return new CMF_Command_VAR(RCC_MSG_COMMAND_TEXT, param);
}

bool readRccCommandMessage(const CMF_Variant& param, TY_COMM_PORT_ID& port, char*& text) {
    if (param.tag != VT_ARRAY_UI4 || param.count != kElements || param.value.u32s == nullptr) {
        return false;
    }
    port = static_cast<TY_COMM_PORT_ID>(loadElement(param.value.u32s, 0));
    // This is the stored pointer, not a copy, so it is invalid once freeRccCommandMessage has run.
    text = reinterpret_cast<char*>(loadElement(param.value.u32s, 1));
    return true;
}

void freeRccCommandMessage(CMF_Variant& param) {
    TY_COMM_PORT_ID port = COM1;
    char* text = nullptr;
    // A parameter of another shape is left untouched.
    if (readRccCommandMessage(param, port, text)) {
        delete[] text;
        param.deleteArray();
    }
}

}  // namespace lmsx

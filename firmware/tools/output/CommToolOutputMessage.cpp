// Message 1330 of the communication tool to the remote-command task.
#include "tools/output/CommToolOutputMessage.h"

#include <cstring>

#include "tools/output/CommToolBuffer.h"

namespace lmsx {

namespace {

constexpr int32_t kElements = 2;
// 2 with 64-bit pointers, 1 with 32-bit ones; the array size and both offsets follow from it.
constexpr size_t kWordsPerElement = sizeof(uintptr_t) / sizeof(uint32_t);

void storeAddress(uint32_t* words, int index, const void* address)
{
    const auto value = reinterpret_cast<uintptr_t>(address);
    // Copied bytewise because a uint32_t array need not be aligned for a pointer-sized value. With
    // 64-bit pointers index 1 starts at word 2.
    std::memcpy(words + index * kWordsPerElement, &value, sizeof value);
}

uintptr_t loadAddress(const uint32_t* words, int index)
{
    uintptr_t value = 0;
    std::memcpy(&value, words + index * kWordsPerElement, sizeof value);
    return value;
}

}  // namespace

CMF_Command_VAR* newCommToolOutputMessage(const char* toolName, const CommToolBuffer& buffer)
{
    const char* name = toolName != nullptr ? toolName : "";
    const size_t length = std::strlen(name);
    char* nameCopy = new char[length + 1];
    std::memcpy(nameCopy, name, length + 1);
    auto* words = new uint32_t[kElements * kWordsPerElement];
    storeAddress(words, 0, nameCopy);
    storeAddress(words, 1, new CommToolBuffer(buffer));
    CMF_Variant param;
    param.tag = VT_ARRAY_UI4;
    // Counts addresses, not words: with 64-bit pointers the array has 4 words and this stays 2,
    // the one count readCommToolOutputMessage accepts.
    param.count = kElements;
    param.value.u32s = words;
    return new CMF_Command_VAR(COMM_TOOL_OUTPUT_MESSAGE, param);
}

bool readCommToolOutputMessage(const CMF_Variant& param, char*& toolName, CommToolBuffer*& buffer)
{
    if (param.tag != VT_ARRAY_UI4 || param.count != kElements || param.value.u32s == nullptr) {
        return false;
    }
    // The message keeps ownership: both pointers dangle once it is deleted.
    toolName = reinterpret_cast<char*>(loadAddress(param.value.u32s, 0));
    buffer = reinterpret_cast<CommToolBuffer*>(loadAddress(param.value.u32s, 1));
    return true;
}

void deleteCommToolOutputMessage(CMF_Command_VAR* command)
{
    if (command == nullptr) {
        return;
    }
    char* toolName = nullptr;
    CommToolBuffer* buffer = nullptr;
    // The addresses live in the array, so they must be read before deleteArray frees it. For a
    // variant of another shape the copies and array are left alone and just the command is
    // deleted.
    if (readCommToolOutputMessage(command->getParam1(), toolName, buffer)) {
        delete[] toolName;
        delete buffer;
        command->getParam1().deleteArray();
    }
    delete command;
}

}  // namespace lmsx

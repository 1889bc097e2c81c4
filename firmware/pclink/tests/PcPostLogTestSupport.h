#pragma once
// A recorder for the PC handlers' tests that stands in several tasks' slots
// at once and writes every command posted to them, in posting order, as
// "<task>:<id>(<values>)" (values of scalars and arrays; nothing for an empty
// variant). It frees the heap commands; the dispatcher's fixed commands
// (snap, product-change block and unblock) stay the dispatcher's.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/SysStat.h"
#include "messaging/CMF_Command_VAR.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"

namespace lmsx::test::pc_post_log {

class PostLog {
public:
    // Takes the slots of these tasks, named as the log writes them, until
    // destroyed; then gives each slot back to what held it before.
    explicit PostLog(std::vector<std::pair<TASK_ID, std::string>> slots)
    {
        for (auto& [id, name] : slots) {
            m_slots.push_back(std::make_unique<Slot>(*this, id, name));
        }
    }

    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    class Slot : public BaseTask {
    public:
        Slot(PostLog& log, TASK_ID id, std::string name)
            : m_log(log), m_id(id), m_name(std::move(name)), m_previous(TaskList::Instance()->GetTask(id))
        {
            TaskList::Instance()->SetTask(id, this);
        }
        ~Slot() override
        {
            if (TaskList::Instance()->GetTask(m_id) == this) {
                TaskList::Instance()->SetTask(m_id, m_previous);
            }
        }
        int putQueue(CMF_Command_VAR* command) override { return m_log.record(m_name, command); }
        int putNoWaitQueue(CMF_Command_VAR* command) override { return m_log.record(m_name, command); }

    private:
        PostLog& m_log;
        TASK_ID m_id;
        std::string m_name;
        BaseTask* m_previous;
    };

    static std::string valuesOf(const CMF_Variant& v)
    {
        const int32_t n = v.count;
        std::string text;
        auto add = [&text](long long value) { text += (text.empty() ? "" : ",") + std::to_string(value); };
        switch (v.tag) {
            case VT_EMPTY:
                break;
            case VT_UI2:
                add(v.value.u16);
                break;
            case VT_UI4:
                add(v.value.u32);
                break;
            case VT_I4:
                add(v.value.i32);
                break;
            case VT_ARRAY_UI2:
                for (int32_t i = 0; i < n; ++i)
                    add(v.value.u16s[i]);
                break;
            case VT_ARRAY_UI4:
                for (int32_t i = 0; i < n; ++i)
                    add(v.value.u32s[i]);
                break;
            default:
                text = "tag " + std::to_string(v.tag);
                break;
        }
        return text;
    }

    int record(const std::string& task, CMF_Command_VAR* command)
    {
        static const std::set<uint32_t> fixedIds = {1003, 1196, 1197};
        std::string entry = task + ":" + std::to_string(command->messageType);
        const CMF_Variant& value = command->getParam1();
        if (value.tag != VT_EMPTY) {
            entry += "(" + valuesOf(value) + ")";
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back(entry);
        }
        if (fixedIds.count(command->messageType) == 0) {
            command->getParam1().deleteArray();
            delete command;
        }
        return 0;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
    std::vector<std::unique_ptr<Slot>> m_slots;
};

// A handler test whose post log stands in the slots named by slots().
// Clears the image-transfer flags the snap handlers change.
class PostLogTest : public pchandler_support::PcHandlerTest {
protected:
    virtual std::vector<std::pair<TASK_ID, std::string>> slots() const = 0;
    void SetUp() override
    {
        PcHandlerTest::SetUp();
        posts = std::make_unique<PostLog>(slots());
    }
    void TearDown() override
    {
        posts.reset();
        SysStat::Instance()->SetSnapContinuous(false);
        SysStat::Instance()->SetBackXferConnection(false);
        PcHandlerTest::TearDown();
    }
    std::unique_ptr<PostLog> posts;
};

}  // namespace lmsx::test::pc_post_log

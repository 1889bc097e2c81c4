#pragma once
// Helpers of the binding tests: an interpreter with the package loaded, as
// the Tcl task loads it, and a small shim that records how it is called.
#include <gtest/gtest.h>
#include <tcl.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/CamTask.h"
#include "acquisition/Stq.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "bindings/CaptureLogControl.h"
#include "bindings/InspLogControl.h"
#include "inspection/CaptureTask.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "inspection/TclTask.h"
#include "bindings/Shim.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"

namespace bindtest {

// The singleton of a class, deleted at the end when it was made meanwhile.
template <class T>
class MadeHere {
public:
    explicit MadeHere(T*& instance) : m_instance(instance), m_made(instance == nullptr) {}
    // Whether the singleton did not exist before.
    bool made() const { return m_made; }
    void drop()
    {
        if (m_made) {
            delete m_instance;
            m_instance = nullptr;
        }
    }

private:
    T*& m_instance;
    bool m_made;
};

// An interpreter with "load {} Tool" done, emptied by cleanup when it goes.
// The load makes the log controls, and they the inspection tasks', the
// camera task's and the output task's singletons: those that did not exist
// before go with the interpreter, so that none outlives a test.
class PackageInterp {
public:
    PackageInterp() : m_interp(Tcl_CreateInterp())
    {
        const int code = Tcl_Eval(m_interp, "load {} Tool");
        EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(m_interp);
    }
    ~PackageInterp()
    {
        Tcl_Eval(m_interp, "cleanup");
        Tcl_DeleteInterp(m_interp);
        m_insp_log.drop();
        m_capture.drop();
        m_tcl_task.drop();
        m_insp_log_task.drop();
        m_capture_task.drop();
        m_manager.drop();
        if (m_cam_task.made()) {
            lmsx::test::camtask_support::dropCameraSingletons();
        }
        m_stq.drop();
    }
    PackageInterp(const PackageInterp&) = delete;
    PackageInterp& operator=(const PackageInterp&) = delete;

    Tcl_Interp* get() const { return m_interp; }
    // Evaluates script; the code, with the result text in *result.
    int eval(const std::string& script, std::string* result = nullptr) const
    {
        const int code = Tcl_Eval(m_interp, script.c_str());
        if (result != nullptr) {
            *result = Tcl_GetStringResult(m_interp);
        }
        return code;
    }
    std::string result() const { return Tcl_GetStringResult(m_interp); }

private:
    // Before the interpreter: their state is taken before the load.
    MadeHere<lmsx::InspLogControl> m_insp_log{lmsx::InspLogControl::m_instance_ptr};
    MadeHere<lmsx::CaptureLogControl> m_capture{lmsx::CaptureLogControl::m_instance_ptr};
    MadeHere<lmsx::TclTask> m_tcl_task{lmsx::TclTask::m_instance_ptr};
    MadeHere<lmsx::InspLogTask> m_insp_log_task{lmsx::InspLogTask::m_instance_ptr};
    MadeHere<lmsx::CaptureTask> m_capture_task{lmsx::CaptureTask::m_instance_ptr};
    MadeHere<lmsx::InspMgrTask> m_manager{lmsx::InspMgrTask::m_instance_ptr};
    MadeHere<lmsx::CamTask> m_cam_task{lmsx::CamTask::m_instance_ptr};
    MadeHere<lmsx::Stq> m_stq{lmsx::Stq::mInstance_};
    Tcl_Interp* m_interp;
};

// A binding of the tests: runs answer 1, "key" reads the value last set
// with "key value", and a parameter list holding "reject" is refused.
class RecordingShim : public lmsx::Shim {
public:
    static int& live()
    {
        static int count = 0;
        return count;
    }

    RecordingShim(const char* name, lmsx::TOOLTYPE type) : Shim(name, type) { ++live(); }
    ~RecordingShim() override { --live(); }

    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override
    {
        ++runs;
        if (objc == 1) {
            lmsx::setIntResult(interp, 1);
            return TCL_OK;
        }
        if (objc == 2) {
            lmsx::setStringResult(interp, value.c_str());
            return TCL_OK;
        }
        if (objc == 3) {
            value = Tcl_GetString(objv[2]);
            lmsx::setStringResult(interp, value.c_str());
            return TCL_OK;
        }
        Tcl_WrongNumArgs(interp, 1, objv, "?key? ?value?");
        return TCL_ERROR;
    }

    int CreateShim(Tcl_Interp* interp, int, Tcl_Obj* const objv[]) override
    {
        parameters = Tcl_GetString(objv[2]);
        if (parameters.find("reject") != std::string::npos) {
            lmsx::setStringResult(interp, "rejected by the binding");
            return 1;
        }
        return 0;
    }

    lmsx::BaseTool* GetToolPtr() override { return nullptr; }

    int runs = 0;
    std::string parameters;
    std::string value;
};

inline lmsx::Shim* makeRecordingShim(const char* name, Tcl_HashTable*, lmsx::TOOLTYPE type)
{
    return new RecordingShim(name, type);
}

// Installs the recording shim for the given tool types while it lives.
class RecordingMakers {
public:
    explicit RecordingMakers(std::vector<lmsx::TOOLTYPE> types)
    {
        for (lmsx::TOOLTYPE type : types) {
            m_saved.emplace_back(type, lmsx::registerShimMaker(type, makeRecordingShim));
        }
    }
    ~RecordingMakers()
    {
        for (const auto& saved : m_saved) {
            lmsx::registerShimMaker(saved.first, saved.second);
        }
    }
    RecordingMakers(const RecordingMakers&) = delete;
    RecordingMakers& operator=(const RecordingMakers&) = delete;

private:
    std::vector<std::pair<lmsx::TOOLTYPE, lmsx::ShimMaker>> m_saved;
};

// The recording shim entered under name, or null.
inline RecordingShim* recorded(const char* name)
{
    return dynamic_cast<RecordingShim*>(lmsx::FindShim(lmsx::shimTable(), name));
}

// The words as objects, for calling a command's function directly; kept
// alive by the holder until dropWords.
inline Tcl_Obj* const* wordsOf(std::vector<Tcl_Obj*>& holder, std::initializer_list<const char*> words)
{
    const size_t first = holder.size();
    for (const char* word : words) {
        Tcl_Obj* obj = Tcl_NewStringObj(word, -1);
        Tcl_IncrRefCount(obj);
        holder.push_back(obj);
    }
    return holder.data() + first;
}

inline void dropWords(std::vector<Tcl_Obj*>& holder)
{
    for (Tcl_Obj* obj : holder) {
        Tcl_DecrRefCount(obj);
    }
    holder.clear();
}

}  // namespace bindtest

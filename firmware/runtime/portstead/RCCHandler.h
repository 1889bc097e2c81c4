#pragma once
// RCCHandler: the remote command channel's configuration, kept in the camera
// file. Tells whether a port carries the enabled channel, and when the
// channel moves to or away from COM1 switches COM1 between server (whose
// reading task frames commands) and pseudo-server (for tool output).
//
// Lock order: the class mutex, then the comm-port handler's mutex, then the
// camera file's locks. The per-chunk queries of the servers' reading tasks
// (is_port_rcc, get_rcc_id_by_port, get_rcc_configuration,
// get_rcc_configuration_of_port, is_rcc_enabled)
// take only the camera file's lock, so that a task rebuilding a port never
// waits on a reading task that waits on this class.
#include <atomic>

#include "runtime/portstead/CommPortConfigData.h"
#include "storage/LMSXFileIOTypes.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CommPortHandler;
class LMSXFileIO;

class RCCHandler {
public:
    static std::atomic<RCCHandler*> m_rcc_handler_ptr;
    // Guards the creation and serialises changes of the configuration.
    static SEM_ID m_sync_rcc_handler_singleton;

    // Creates the instance on first use.
    static RCCHandler* Instance();

    // Binds the camera-file singleton (created when missing). The comm-port
    // handler is bound by the first change of the configuration.
    RCCHandler();
    ~RCCHandler();
    RCCHandler(const RCCHandler&) = delete;
    RCCHandler& operator=(const RCCHandler&) = delete;

    // Does nothing else than take and give the class mutex; 1.
    int initialize_rcc();
    // Copies the stored record of the channel; 1, or 0 for an unknown id.
    int get_rcc_configuration(TY_FILEIO_RCC_ID id, TY_FILEIO_RCC_CONFIG& config);
    // Stores a new configuration, then moves COM1 between server and
    // pseudo-server where the channel comes to or leaves it. 1 when stored;
    // 0 for an unknown id or record, a port without configuration, a failed
    // store, or a COM1 rebuild that failed (reported on the console; the
    // previous configuration is stored again).
    int set_rcc_configuration(TY_FILEIO_RCC_ID id, const TY_FILEIO_RCC_CONFIG* config);
    // Whether channel 0 is enabled on this port.
    bool is_port_rcc(TY_COMM_PORT_ID port);
    // 0 when is_port_rcc holds for the port, else -1.
    int get_rcc_id_by_port(TY_COMM_PORT_ID port);
    // Copies the channel's record when it is enabled on this port (else
    // false): the port and the record come from one read of the setting.
    bool get_rcc_configuration_of_port(TY_COMM_PORT_ID port, TY_FILEIO_RCC_CONFIG& config);
    bool is_rcc_enabled();

private:
    // Stores the record in the camera file; false (reported) when that failed.
    bool store(TY_FILEIO_RCC_ID id, const TY_FILEIO_RCC_CONFIG* config);
    // Applies COM1's record with another strategy; false when that failed.
    bool switch_com1(TY_COMM_STRATEGY_TYPE strategy, bool dropConnection, bool killFirst);

    CommPortHandler* m_comm_port_handler = nullptr;
    LMSXFileIO* m_camera_file;
};

}  // namespace lmsx

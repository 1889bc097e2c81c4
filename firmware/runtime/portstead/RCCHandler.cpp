// The remote command channel's configuration and COM1's strategy.
#include "runtime/portstead/RCCHandler.h"

#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Answers which port carries the remote command channel, and changes that setting together with
// COM1's strategy. The queries read the record from the camera file on each call, so no copy is
// cached here. set_rcc_configuration works in a fixed order under the class mutex: read the
// current record, decide what COM1 must become, store the new record, then have switch_com1
// rebuild the port. If the rebuild fails, the old record is stored again.
bool enabled(const TY_FILEIO_RCC_CONFIG& config) { return config.enabled == 1; }

}  // namespace

std::atomic<RCCHandler*> RCCHandler::m_rcc_handler_ptr{nullptr};
// Created with the static data and not by Instance, because it has to exist before it can guard
// the creation.
SEM_ID RCCHandler::m_sync_rcc_handler_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

RCCHandler* RCCHandler::Instance() {
    // The servers' reading tasks ask for every chunk: after creation the
    // pointer alone is read.
    if (RCCHandler* handler = m_rcc_handler_ptr.load()) {
        return handler;
    }
    MutexHold hold(m_sync_rcc_handler_singleton);
    // Checked again under the mutex, since another task may have created the instance between the
    // first load and the take.
    if (m_rcc_handler_ptr.load() == nullptr) {
        m_rcc_handler_ptr = new RCCHandler();
    }
    return m_rcc_handler_ptr.load();
}

RCCHandler::RCCHandler() : m_camera_file(LMSXFileIO::Instance()) {}

RCCHandler::~RCCHandler() {
    // The class mutex stays with the module for the next instance.
    MutexHold hold(m_sync_rcc_handler_singleton);
}

int RCCHandler::initialize_rcc() {
    MutexHold hold(m_sync_rcc_handler_singleton);
    return 1;
}

int RCCHandler::get_rcc_configuration(TY_FILEIO_RCC_ID id, TY_FILEIO_RCC_CONFIG& config) {
    return m_camera_file->get_rcc_config(id, config) ? 1 : 0;
}

bool RCCHandler::is_port_rcc(TY_COMM_PORT_ID port) {
    TY_FILEIO_RCC_CONFIG config{};
    return get_rcc_configuration_of_port(port, config);
}

bool RCCHandler::get_rcc_configuration_of_port(TY_COMM_PORT_ID port, TY_FILEIO_RCC_CONFIG& config) {
    // On false, config may already have been filled, for instance with a channel enabled on
    // another port, so its contents count only after true.
    return m_camera_file->get_rcc_config(FILEIO_RCC0, config) && enabled(config) && config.port == port;
}

int RCCHandler::get_rcc_id_by_port(TY_COMM_PORT_ID port) { return is_port_rcc(port) ? FILEIO_RCC0 : -1; }

bool RCCHandler::is_rcc_enabled() {
    TY_FILEIO_RCC_CONFIG config{};
    return m_camera_file->get_rcc_config(FILEIO_RCC0, config) && enabled(config);
}

int RCCHandler::set_rcc_configuration(TY_FILEIO_RCC_ID id, const TY_FILEIO_RCC_CONFIG* config) {
    if (id != FILEIO_RCC0 || config == nullptr) {
        return 0;
    }
    MutexHold hold(m_sync_rcc_handler_singleton);
    // The old record serves twice: it tells whether COM1 is losing the channel, and it is what
    // gets stored again when the rebuild fails.
    TY_FILEIO_RCC_CONFIG current{};
    if (!m_camera_file->get_rcc_config(id, current)) {
        return 0;
    }
    // A channel that stays disabled moves no port, but its new settings are
    // stored all the same.
    TY_COMM_STRATEGY_TYPE com1 = COMM_STRATEGY_UNKNOWN;
    bool drop = false;
    bool kill = false;
    if (enabled(current) || enabled(*config)) {
        if (m_comm_port_handler == nullptr) {
            m_comm_port_handler = CommPortHandler::Instance();
        }
        const CommPortConfigData* port = nullptr;
        // Only the result codes matter here. Both ports are checked before the store, so a port
        // without configuration leaves the setting unchanged.
        if (m_comm_port_handler->get_port_configuration(current.port, port) != COMM_OK ||
            m_comm_port_handler->get_port_configuration(config->port, port) != COMM_OK) {
            return 0;
        }
        // An enabled channel on COM1 needs a server there. Disabling it on COM1 makes COM1 a
        // pseudo-server and drops the connection; moving an enabled channel from COM1 to another
        // port does the same, but kills the port first.
        if (config->port == COM1) {
            if (enabled(*config)) {
                com1 = COMM_STRATEGY_SERVER;
            } else if (current.port == COM1) {
                com1 = COMM_STRATEGY_PSEUDO_SERVER;
                drop = true;
            }
        } else if (current.port == COM1 && enabled(*config)) {
            com1 = COMM_STRATEGY_PSEUDO_SERVER;
            drop = true;
            kill = true;
        }
    }
    // Stored before COM1 is rebuilt: the reading task of a new server reads
    // the channel as soon as it starts, to announce its client.
    if (!store(id, config)) {
        return 0;
    }
    // COMM_STRATEGY_UNKNOWN is the mark that COM1 needs no change.
    if (com1 != COMM_STRATEGY_UNKNOWN && !switch_com1(com1, drop, kill)) {
        store(id, &current);  // the channel stays where COM1 can carry it
        return 0;
    }
    return 1;
}

bool RCCHandler::store(TY_FILEIO_RCC_ID id, const TY_FILEIO_RCC_CONFIG* config) {
    if (!m_camera_file->set_rcc_config(id, config)) {
        conPrintf("RCCHandler::set_rcc_configuration() ERROR - configuration not stored \n");
        return false;
    }
    return true;
}

// Changes only the strategy in a private copy of COM1's record and hands that copy to
// set_port_configuration. The caller holds the class mutex, so the comm-port handler's mutex is
// taken second, as the lock order asks.
bool RCCHandler::switch_com1(TY_COMM_STRATEGY_TYPE strategy, bool dropConnection, bool killFirst) {
    CommPortConfigDataSerial com1;
    {
        // Held while the record is copied: a rebuild would free it.
        MutexHold hold(CommPortHandler::m_sync_comm_port_handler_singleton);
        const CommPortConfigData* config = nullptr;
        if (m_comm_port_handler->get_port_configuration(COM1, config) != COMM_OK) {
            return false;
        }
        // Gives null when COM1's record is not a serial one, and the switch then fails before the
        // port is touched.
        auto* serial = dynamic_cast<const CommPortConfigDataSerial*>(config);
        if (serial == nullptr) {
            return false;
        }
        // Already the wanted strategy: this counts as success, with no connection dropped and no
        // rebuild.
        if (serial->get_strategy_type() == strategy) {
            return true;
        }
        com1 = *serial;
    }
    if (dropConnection) {
        CommPortProxy* proxy = nullptr;
        // Failing to get a proxy is not an error; the rebuild below goes ahead without a
        // disconnect.
        if (m_comm_port_handler->get_port_proxy(COM1, proxy) == COMM_OK) {
            if (killFirst) {
                proxy->kill_port();
            }
            proxy->disconnect();
            // Pairs with the successful get_port_proxy above, and comes before the port is
            // rebuilt.
            m_comm_port_handler->release_port_proxy(COM1);
        }
    }
    com1.set_strategy_type(strategy);
    const int result = m_comm_port_handler->set_port_configuration(COM1, &com1);
    if (result != COMM_OK) {
        conPrintf("RCCHandler::set_rcc_configuration() ERROR - COM1 not rebuilt as %s (%d) \n",
                  strategy == COMM_STRATEGY_SERVER ? "server" : "pseudo-server", result);
        return false;
    }
    return true;
}

}  // namespace lmsx

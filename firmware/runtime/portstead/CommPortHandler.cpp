// The comm-port handler: building ports, lending proxies, reconfiguration.
#include "runtime/portstead/CommPortHandler.h"

#include <cstring>
#include <optional>

#include "board/bootLib.h"
#include "board/sysLib.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/CommPortProxyServer.h"
#include "runtime/portstead/CommPortSerial.h"
#include "runtime/portstead/CommPortTCP.h"
#include "runtime/portstead/CommPortUDP.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Builds, lends and rebuilds the comm ports, with a record, a transport and a proxy per id in
// three tables indexed by that id and guarded by one class mutex. initialize_port works in that
// order: record, transport from the record's protocol, proxy from its strategy. Borrowers take a
// proxy with get_port_proxy and give it back with release_port_proxy, and a port is rebuilt only
// while its count is 0. set_port_configuration changes the record, rebuilds the port and then
// writes the new settings to the camera file.
constexpr const char* kNoConsoleOption = "console=0";

bool isSerialPort(TY_COMM_PORT_ID id) { return id == COM1 || id == COM2; }

// COM1 is a comm port unless the boot line gives the serial line to the
// console, or does not parse.
bool com1IsCommPort() {
    char line[BOOT_LINE_SIZE + 1];
    std::strncpy(line, sysBootLine, BOOT_LINE_SIZE);
    // strncpy adds no terminator when the boot line fills all BOOT_LINE_SIZE characters, hence the
    // extra byte.
    line[BOOT_LINE_SIZE] = '\0';
    BOOT_PARAMS params{};
    const char* end = bootStringToStruct(line, &params);
    // bootStringToStruct returns the place where parsing stopped, so only a pointer to the
    // terminator means that the whole line was understood.
    return *end == '\0' && std::strstr(params.other, kNoConsoleOption) == nullptr;
}

}  // namespace

CommPortHandler* CommPortHandler::m_comm_port_handler_ptr = nullptr;
// A VxWorks mutex can be taken again by the task that holds it. set_port_configuration needs this,
// since it calls reinitialize_port under the lock, which in turn calls initialize_port.
SEM_ID CommPortHandler::m_sync_comm_port_handler_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

CommPortHandler* CommPortHandler::Instance() {
    // Taken before the pointer is tested, so two tasks arriving first together still create one
    // handler.
    MutexHold hold(m_sync_comm_port_handler_singleton);
    if (m_comm_port_handler_ptr == nullptr) {
        m_comm_port_handler_ptr = new CommPortHandler();
    }
    return m_comm_port_handler_ptr;
}

CommPortHandler::CommPortHandler() : m_proxies{}, m_ports{}, m_records{}, m_camera_file(LMSXFileIO::Instance()) {}

CommPortHandler::~CommPortHandler() {
    // The class mutex stays: it belongs to the module, and the next user
    // creates a new instance under it.
    MutexHold hold(m_sync_comm_port_handler_singleton);
    for (int id = 0; id < COMM_PORT_TABLE_SIZE; ++id) {
        delete_port(static_cast<TY_COMM_PORT_ID>(id));
        delete m_records[id];
        m_records[id] = nullptr;
    }
}

bool CommPortHandler::valid_id(TY_COMM_PORT_ID id) {
    return id >= 0 && id < COMM_PORT_TABLE_SIZE;
}

// Callers hold the mutex. Both slots are cleared at the end because initialize_port refuses an id
// that has either one set.
void CommPortHandler::delete_port(TY_COMM_PORT_ID id) {
    if (m_proxies[id] != nullptr) {
        delete m_proxies[id];  // deletes the transport with it
    } else {
        delete m_ports[id];  // a transport left without proxy by an unknown strategy
    }
    m_proxies[id] = nullptr;
    m_ports[id] = nullptr;
}

// Lends the proxy and counts one user, so each success needs one release_port_proxy. The handler
// keeps ownership and the borrower must not delete it.
int CommPortHandler::get_port_proxy(TY_COMM_PORT_ID id, CommPortProxy*& proxy) {
    proxy = nullptr;
    if (!valid_id(id)) {
        return COMM_ERR_INVALID_PORT_ID;
    }
    MutexHold hold(m_sync_comm_port_handler_singleton);
    if (m_proxies[id] == nullptr || m_ports[id] == nullptr) {
        conPrintf("CommPortHandler::get_port_proxy() ERROR  - Port %d proxy and port do not exist  \n",
                  static_cast<int>(id));
        return COMM_ERR_NO_PORT;
    }
    // initialize_port reports success once the objects exist, so a transport whose own set-up
    // failed is caught here.
    if (!m_ports[id]->is_initialized()) {
        conPrintf("CommPortHandler::get_port_proxy() ERROR  - Port %d not initialized \n", static_cast<int>(id));
        return COMM_ERR_NO_PORT;
    }
    // Counting under the mutex keeps reinitialize_port from reading 0 and deleting the transport
    // while it is being lent.
    if (m_ports[id]->incr_ref_count() != COMM_OK) {
        conPrintf("CommPortHandler::get_port_proxy() ERROR  - Port %d unable to increment ref count \n",
                  static_cast<int>(id));
        return COMM_ERR_REF_COUNT;
    }
    proxy = m_proxies[id];
    return COMM_OK;
}

int CommPortHandler::release_port_proxy(TY_COMM_PORT_ID id) {
    if (!valid_id(id)) {
        return COMM_ERR_INVALID_PORT_ID;
    }
    MutexHold hold(m_sync_comm_port_handler_singleton);
    if (m_proxies[id] == nullptr || m_ports[id] == nullptr || !m_ports[id]->is_initialized()) {
        return COMM_ERR_NO_PORT;
    }
    // Answers 5 when no loan is outstanding.
    return m_ports[id]->decr_ref_count();
}

int CommPortHandler::get_port_configuration(TY_COMM_PORT_ID id, const CommPortConfigData*& config) {
    config = nullptr;
    if (!valid_id(id)) {
        return COMM_ERR_INVALID_PORT_ID;
    }
    MutexHold hold(m_sync_comm_port_handler_singleton);
    if (m_proxies[id] != nullptr && m_ports[id] != nullptr) {
        // Points into the transport, not at a copy, so it is good only until the port is rebuilt
        // or deleted.
        config = m_ports[id]->get_configuration();
        return COMM_OK;
    }
    // Without a complete port the stored record still answers, provided initialize_port got as far
    // as making one.
    if (m_records[id] != nullptr) {
        config = m_records[id];
        return COMM_OK;
    }
    return COMM_ERR_NO_PORT;
}

int CommPortHandler::set_port_configuration(TY_COMM_PORT_ID id, const CommPortConfigData* config) {
    if (!valid_id(id)) {
        return COMM_ERR_INVALID_PORT_ID;
    }
    int result = COMM_ERR_NO_PORT;
    bool changed = false;
    // These copies outlive the mutex, so the file can be written after its release without reading
    // the tables again.
    std::optional<CommPortConfigDataSerial> serial;
    std::optional<CommPortConfigDataIP> ip;
    {
        MutexHold hold(m_sync_comm_port_handler_singleton);
        if (m_records[id] == nullptr || config == nullptr) {
            return COMM_ERR_NO_PORT;
        }
        // Tested before the record is touched, so a borrowed port keeps both its record and its
        // transport.
        if (m_proxies[id] != nullptr && m_ports[id] != nullptr && m_ports[id]->get_ref_count() != 0) {
            return COMM_ERR_PORT_IN_USE;
        }
        if (isSerialPort(id)) {
            auto* stored = dynamic_cast<CommPortConfigDataSerial*>(m_records[id]);
            // The cast gives null when the caller passes a record of the other class, such as an
            // IP record for a serial port, and nothing is changed.
            auto* fresh = dynamic_cast<const CommPortConfigDataSerial*>(config);
            if (stored == nullptr || fresh == nullptr) {
                return COMM_ERR_NO_PORT;
            }
            // Copied before the rebuild, since config may point into the very transport that
            // reinitialize_port deletes.
            serial.emplace(*fresh);
            // The id is forced to this slot, so a record taken from another port does not bring
            // its id along or count as changed for that alone.
            serial->set_port_id(id);
            changed = *serial != *stored;
            if (changed) {
                *stored = *serial;
            }
        } else {
            auto* stored = dynamic_cast<CommPortConfigDataIP*>(m_records[id]);
            auto* fresh = dynamic_cast<const CommPortConfigDataIP*>(config);
            if (stored == nullptr || fresh == nullptr) {
                return COMM_ERR_NO_PORT;
            }
            ip.emplace(*fresh);
            ip->set_port_id(id);
            // Searched before the record is changed, so a clash leaves the stored settings and the
            // running port as they were.
            const int other = port_number_user(id, *ip);
            if (other >= 0) {
                conPrintf("CommPortHandler::set_port_configuration() ERROR  - Port %d number %d already used by "
                          "port %d \n",
                          static_cast<int>(id), ip->get_port_number(), other);
                return COMM_ERR_VALUE;
            }
            changed = *ip != *stored;
            if (changed) {
                *stored = *ip;
            }
        }
        // An identical record leaves the running port alone. Otherwise the stored record already
        // holds the new values, and the rebuild reads them from there.
        result = changed ? reinitialize_port(id) : COMM_OK;
    }
    // Outside the handler's mutex, under the camera file's own locks.
    if (result == COMM_OK && changed) {
        if (serial) {
            store_serial_config(id, *serial);
        } else {
            store_ip_config(id, *ip);
        }
    }
    return result;
}

// Returns the id of the port that already uses the number, or -1. If IP1 has a TCP transport on
// 20000, a TCP record with 20000 for IP2 gives IP1, while a UDP record gives -1.
int CommPortHandler::port_number_user(TY_COMM_PORT_ID id, const CommPortConfigDataIP& config) const {
    // Only a TCP transport binds its number; a UDP one binds nothing.
    auto binds = [](const CommPortConfigDataIP& record) { return record.get_comm_protocol() == COMM_PROTOCOL_TCP; };
    if (!binds(config)) {
        return -1;
    }
    for (int other = IP1; other < COMM_PORT_TABLE_SIZE; ++other) {
        // A record alone reserves nothing: only an id with a transport counts, and the port itself
        // is skipped so it can keep its own number.
        if (other == id || m_ports[other] == nullptr) {
            continue;
        }
        auto* record = dynamic_cast<const CommPortConfigDataIP*>(m_records[other]);
        if (record != nullptr && binds(*record) && record->get_port_number() == config.get_port_number()) {
            return other;
        }
    }
    return -1;
}

CommPortConfigData* CommPortHandler::create_record(TY_COMM_PORT_ID id) {
    if (id == COM1) {
        if (!com1IsCommPort()) {
            return nullptr;
        }
        auto* record = new CommPortConfigDataSerial();
        populate_serial_config_data(id, record);
        return record;
    }
    if (id >= IP1 && id <= IP10) {
        auto* record = new CommPortConfigDataIP();
        populate_user_ip_config_data(id, record);
        return record;
    }
    if (id >= SIP1 && id <= SIP5) {
        auto* record = new CommPortConfigDataIP();
        populate_system_ip_config_data(id, record);
        return record;
    }
    return nullptr;  // COM2 and slot 17 never get a record
}

// The record must exist. Its protocol is stored unchecked, so it is matched against the record's
// class here: an IP record marked as serial gives null, not a wrong transport.
CommPort* CommPortHandler::create_transport(TY_COMM_PORT_ID id) {
    const CommPortConfigData* record = m_records[id];
    auto* ip = dynamic_cast<const CommPortConfigDataIP*>(record);
    switch (record->get_comm_protocol()) {
    case COMM_PROTOCOL_SERIAL:
        if (auto* serial = dynamic_cast<const CommPortConfigDataSerial*>(record)) {
            return new CommPortSerial(*serial);
        }
        return nullptr;
    case COMM_PROTOCOL_TCP: return ip != nullptr ? new CommPortTCP(*ip) : nullptr;
    case COMM_PROTOCOL_UDP: return ip != nullptr ? new CommPortUDP(*ip) : nullptr;
    default: return nullptr;
    }
}

int CommPortHandler::initialize_port(TY_COMM_PORT_ID id) {
    if (!valid_id(id)) {
        return COMM_ERR_INVALID_PORT_ID;
    }
    MutexHold hold(m_sync_comm_port_handler_singleton);
    // Either slot is enough, so a transport left without proxy also answers 18 until
    // reinitialize_port removes it.
    if (m_proxies[id] != nullptr || m_ports[id] != nullptr) {
        return COMM_ERR_ALREADY_INITIALIZED;
    }
    // An existing record is kept, so a rebuild uses what set_port_configuration stored and does
    // not populate the record afresh.
    if (m_records[id] == nullptr) {
        m_records[id] = create_record(id);
    }
    if (m_records[id] == nullptr) {
        return COMM_ERR_NO_PORT;
    }
    // A clash answers 17 here, where set_port_configuration answers 3; no transport has been
    // created yet, so nothing needs freeing.
    if (auto* ip = dynamic_cast<const CommPortConfigDataIP*>(m_records[id])) {
        const int other = port_number_user(id, *ip);
        if (other >= 0) {
            conPrintf("CommPortHandler::initialize_port() ERROR  - Port %d number %d already used by port %d \n",
                      static_cast<int>(id), ip->get_port_number(), other);
            return COMM_ERR_NO_PORT;
        }
    }
    CommPort* port = create_transport(id);
    if (port == nullptr) {
        return COMM_ERR_NO_PORT;
    }
    // Stored before the proxy is chosen, so delete_port can still free the transport when the
    // strategy yields none.
    m_ports[id] = port;
    switch (m_records[id]->get_strategy_type()) {
    case COMM_STRATEGY_SERVER: m_proxies[id] = new CommPortProxyServer(port); break;
    case COMM_STRATEGY_PSEUDO_SERVER: m_proxies[id] = new CommPortProxyPseudoServer(port); break;
    case COMM_STRATEGY_CLIENT: m_proxies[id] = new CommPortProxyClient(port); break;
    default: return COMM_ERR_NO_PORT;
    }
    return COMM_OK;
}

int CommPortHandler::reinitialize_port(TY_COMM_PORT_ID id) {
    if (!valid_id(id)) {
        return COMM_ERR_INVALID_PORT_ID;
    }
    MutexHold hold(m_sync_comm_port_handler_singleton);
    // Borrowers hold plain pointers to the proxy, which would dangle if the port were deleted
    // under them.
    if (m_ports[id] != nullptr && m_ports[id]->get_ref_count() != 0) {
        return COMM_ERR_PORT_IN_USE;
    }
    // The old port has to go first: initialize_port would answer 18 while it exists, and a TCP
    // transport binds its number.
    delete_port(id);
    return initialize_port(id);
}

int CommPortHandler::initialize_all_ports() {
    int result = COMM_OK;
    for (int id = 0; id < COMM_PORT_TABLE_SIZE; ++id) {
        const int portResult = initialize_port(static_cast<TY_COMM_PORT_ID>(id));
        // A failure does not stop the loop, and a later success does not clear it: 17 followed by
        // 0 still returns 17, and of several failures the last one is returned.
        if (portResult != COMM_OK) {
            result = portResult;
        }
    }
    return result;
}

}  // namespace lmsx

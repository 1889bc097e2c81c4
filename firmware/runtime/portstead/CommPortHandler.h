#pragma once
// CommPortHandler: owner of every comm port. For each port id it keeps the
// configuration record, the transport and the proxy through which users reach
// the port. It builds the ports from the camera file, lends proxies out with
// a reference count per port, and replaces a port's configuration at run
// time, rebuilding the port and storing the settings in the camera file.
//
// Every operation runs under the class mutex (recursive). Proxies are used
// without it; a port whose reference count is not 0 is never rebuilt.
// Results are the codes of CommPortConfigData.h.
//
// Two TCP ports never share a port number: a TCP port whose number another
// built TCP port already binds is reported on the console and not built, and
// a new configuration that would share one is refused with 3. UDP ports bind
// nothing and may share any number.
#include "runtime/portstead/CommPortConfigData.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CommPort;
class CommPortProxy;
class LMSXFileIO;

class CommPortHandler {
public:
    static CommPortHandler* m_comm_port_handler_ptr;
    // Guards the creation and every operation (priority queueing, inversion safe).
    static SEM_ID m_sync_comm_port_handler_singleton;

    // Creates the instance under the class mutex on first use.
    static CommPortHandler* Instance();

    // Empty tables; binds the camera-file singleton (created when missing).
    CommPortHandler();
    // Deletes every proxy (with its transport), transport and record.
    ~CommPortHandler();
    CommPortHandler(const CommPortHandler&) = delete;
    CommPortHandler& operator=(const CommPortHandler&) = delete;

    // Lends the port's proxy, counting one more user: 19 for an id of 18 or
    // more, 17 when the port is missing or not initialised, 5 when its users
    // are at the maximum (each printed with the port id). proxy is null unless
    // the result is 0. Pair every success with release_port_proxy.
    int get_port_proxy(TY_COMM_PORT_ID id, CommPortProxy*& proxy);
    // 19, 17 as above; 5 when nobody held the port.
    int release_port_proxy(TY_COMM_PORT_ID id);
    // The built transport's record, else the handler's record; 17 without
    // either. The pointer is good until the port is rebuilt: copy it at once.
    int get_port_configuration(TY_COMM_PORT_ID id, const CommPortConfigData*& config);
    // Replaces the port's configuration with a copy of config (a
    // CommPortConfigDataSerial for ports 0 and 1, a CommPortConfigDataIP for
    // 2 to 16; its port id is taken from id) and rebuilds the port when it
    // changed; then stores the settings in the camera file. 6 while the port
    // is held; 17 without record or for a record of the wrong kind; 3 for a
    // port number another TCP port binds; else the rebuild's result.
    int set_port_configuration(TY_COMM_PORT_ID id, const CommPortConfigData* config);
    // Builds one port from its record, making the record from the camera
    // file first when there is none. 18 when the port exists; 17 without
    // record (COM2, id 17, COM1 when the boot line says "console=0"), for an
    // unknown protocol or strategy, or a port number in use.
    int initialize_port(TY_COMM_PORT_ID id);
    // Deletes the port and builds it again from its record; 6 while held.
    int reinitialize_port(TY_COMM_PORT_ID id);
    // initialize_port for ids 0 to 17; the last result that was not 0.
    int initialize_all_ports();

    // Fill a fresh record from the camera file. Values out of range are
    // replaced and reported on the console. 0; 17 for an id of another kind.
    int populate_serial_config_data(TY_COMM_PORT_ID id, CommPortConfigDataSerial* config);
    int populate_user_ip_config_data(TY_COMM_PORT_ID id, CommPortConfigDataIP* config);
    int populate_system_ip_config_data(TY_COMM_PORT_ID id, CommPortConfigDataIP* config);

private:
    static bool valid_id(TY_COMM_PORT_ID id);
    CommPortConfigData* create_record(TY_COMM_PORT_ID id);
    int populate_ip_config_data(TY_COMM_PORT_ID id, CommPortConfigDataIP* config);
    CommPort* create_transport(TY_COMM_PORT_ID id);
    // Deletes the port's proxy and transport.
    void delete_port(TY_COMM_PORT_ID id);
    // The id of another built TCP port with the number of this record, or
    // -1; always -1 for a record that is not TCP.
    int port_number_user(TY_COMM_PORT_ID id, const CommPortConfigDataIP& config) const;
    void store_serial_config(TY_COMM_PORT_ID id, const CommPortConfigDataSerial& config);
    void store_ip_config(TY_COMM_PORT_ID id, const CommPortConfigDataIP& config);

    CommPortProxy* m_proxies[COMM_PORT_TABLE_SIZE];
    CommPort* m_ports[COMM_PORT_TABLE_SIZE];
    CommPortConfigData* m_records[COMM_PORT_TABLE_SIZE];
    LMSXFileIO* m_camera_file;
};

}  // namespace lmsx

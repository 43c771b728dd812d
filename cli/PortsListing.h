// kestavon-cli ports: what stands behind COM1 to COM9 on this machine.
#pragma once

#include "PortMap.h"
#include "UsbAdapter.h"

#include <QString>
#include <vector>

namespace kestavon {

struct PortEntry {
    int com = 0;
    QString device;           // the mapped path, or the platform's own name
    bool exists = false;      // the device file is there (Windows: the driver lists the port)
    bool notSerial = false;   // something is there, but no device (a file left where one was)
    QString stableName;       // its link under /dev/serial/by-id, empty when none
    QString usbVendor;        // "0403 FTDI": vendor id and maker, empty for no USB adapter
    QString usbProduct;       // "6001 FT232R USB UART"
    QString usbSerial;        // the adapter's serial number
    bool mayOpen = false;     // this user may read and write it (Linux)
    bool mayOpenKnown = true; // Windows tells only when the port is opened: shown as "-"
};

// COM1 to COM9 as `map` and the system see them; `byIdFolder` holds the stable links, and on
// Linux `sysfsRoot` the USB adapters' ids and texts (UsbAdapter.h).
std::vector<PortEntry> listPorts(const PortMap& map,
                                 const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"),
                                 const QString& sysfsRoot = systemSysfs);

// The listing as a table with a header line, one port a line.
QString portsTable(const std::vector<PortEntry>& entries);

} // namespace kestavon

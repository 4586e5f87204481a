/*
 * Builds a factory that parses the port name and picks the line class by its kind. The remote
 * lines get the parsed name, a local device the name as it was given.
 */
#include "link/PortLines.h"

#include "link/QtSerialLine.h"
#include "link/remote/RawSocketLine.h"
#include "link/remote/Rfc2217Line.h"

SerialLineFactory portLineFactory() {
    return [](const QString& name) -> std::shared_ptr<SerialLine> {
        const PortName port = PortName::parse(name);
        switch (port.kind()) {
        case PortName::Kind::Rfc2217:
            return std::make_shared<Rfc2217Line>(port);
        case PortName::Kind::RawSocket:
            return std::make_shared<RawSocketLine>(port);
        case PortName::Kind::Device:
            break;
        }
        return std::make_shared<QtSerialLine>(name);
    };
}

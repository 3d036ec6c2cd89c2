"""A Modbus server for engine tests: Modbus TCP on 127.0.0.1 or RTU on a serial path.

Every served unit has 100 coils (all off), 100 discrete inputs, 100 holding registers (100 + address)
and 100 input registers (200 + address). Units that are not served stay silent.

usage: modbus_server.py tcp PORT [UNITS]     modbus_server.py rtu PATH BAUD [UNITS]
       modbus_server.py rtu-tcp PORT [UNITS]  (RTU frames over TCP, as behind a serial converter)
UNITS is a comma-separated list, default 1.
"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer, StartTcpServer
from pymodbus.transaction import ModbusRtuFramer

logging.basicConfig(level=logging.CRITICAL)


def context(units):
    slaves = {}
    for u in units:
        slaves[u] = ModbusSlaveContext(
            co=ModbusSequentialDataBlock(0, [False] * 100),
            di=ModbusSequentialDataBlock(0, [False] * 100),
            hr=ModbusSequentialDataBlock(0, [100 + i for i in range(100)]),
            ir=ModbusSequentialDataBlock(0, [200 + i for i in range(100)]),
            zero_mode=True,
        )
    return ModbusServerContext(slaves=slaves, single=False)


def main():
    kind = sys.argv[1]
    if kind in ("tcp", "rtu-tcp"):
        units = [int(u) for u in (sys.argv[3] if len(sys.argv) > 3 else "1").split(",")]
        framer = {"framer": ModbusRtuFramer} if kind == "rtu-tcp" else {}
        # A server started again on its port must bind beside the old one's connections in TIME_WAIT;
        # on a failed bind this pymodbus would stay up without listening.
        StartTcpServer(context=context(units), address=("127.0.0.1", int(sys.argv[2])),
                       allow_reuse_address=True, ignore_missing_slaves=True, **framer)
    else:
        units = [int(u) for u in (sys.argv[4] if len(sys.argv) > 4 else "1").split(",")]
        StartSerialServer(context=context(units), framer=ModbusRtuFramer, port=sys.argv[2],
                          baudrate=int(sys.argv[3]), bytesize=8, parity="N", stopbits=1,
                          ignore_missing_slaves=True)


if __name__ == "__main__":
    main()

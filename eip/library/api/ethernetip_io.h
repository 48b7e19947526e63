/* The optional class 1 I/O exports of libEtherNetIP.so: open, drive, watch and close cyclic I/O connections.
 */
#ifndef QUILLMAR_ETHERNETIP_IO_H
#define QUILLMAR_ETHERNETIP_IO_H

#include "eip/library/api/ethernetip_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Extension: class 1 I/O connections. A loader binds all of these or none
 * (EtherNetIP_BindIoFunctions); a library without them still runs every other function.
 *
 * EtherNetIP_IoOpen sends a Forward Open (a Large Forward Open when a connection size passes
 * 511 bytes) for transport class 1, cyclic, to the Connection Manager of address:port over a
 * session of its own, which is closed again before it returns. The connection path is class
 * 0x04 (Assembly), the configuration instance (when not 0), the O->T connection point, the
 * T->O connection point and the configuration data (when given) in a data segment.
 *
 * Real-time formats: an exclusive owner sends its outputs behind the 32-bit run/idle header;
 * input only and listen only send a heartbeat (no data) O->T; T->O is modeless. Connection
 * sizes in the request count the 16-bit sequence count and, for outputs, the run/idle header.
 *
 * Outputs start in Idle: until EtherNetIP_IoSetRun(connection, 1) the header says idle and
 * the device keeps its own idle state. Closing, a time-out and EtherNetIP_DeInit put them
 * back to Idle (one idle packet is sent before the Forward Close).
 *
 * I/O datagrams travel on UDP (2222 unless the device's reply names another port) from a
 * socket bound to localAddress:localPort. Connections of one process with the same local
 * address and port share that socket. A multicast T->O joins the group the reply's T->O
 * socket address item names, on the interface the device is reached by (localAddress, or
 * else our end of the Forward Open's TCP connection).
 *
 * Received T->O packets are accepted in the order of their 32-bit sequence number: a
 * repeated number is a duplicate, an older one is stale (counted out of order when it was
 * counted lost before); both are dropped and counted, the rest are queued for
 * EtherNetIP_IoReceive (up to 10000; older packets are discarded beyond that and counted).
 * The packet trace (EtherNetIP_SetTraceCallback) sees I/O datagrams as UDP records of the
 * datagram's bytes (no encapsulation header), at most 10 a second in each direction of a local
 * address and port, so that cyclic traffic does not crowd explicit messages out of a trace.
 *
 * The connection times out when no packet arrives within the T->O interval times the
 * time-out multiplier (4 << timeoutMultiplier), and within the larger of that and 10 s for
 * the first packet; it then stops sending and its state says so.
 */
enum { EtherNetIP_IoExclusiveOwner = 0, EtherNetIP_IoInputOnly = 1, EtherNetIP_IoListenOnly = 2 };
enum { EtherNetIP_IoStateOpen = 1, EtherNetIP_IoStateTimedOut = 2, EtherNetIP_IoStateClosed = 3 };

#define ETHERNETIP_IO_MAX_CONNECTIONS 64
#define ETHERNETIP_IO_QUEUE_LIMIT 10000

typedef struct EtherNetIP_IoParameters {
  int32_t connectionType;          /* one of EtherNetIP_Io{ExclusiveOwner,InputOnly,ListenOnly} */
  int32_t multicast;               /* 1: T->O multicast, 0: point-to-point */
  uint16_t configInstance;         /* 0: none */
  const unsigned char* configData; /* may be NULL; sent in the path's data segment */
  uint32_t configDataLength;       /* at most 510 bytes */
  uint16_t o2tInstance;            /* outputs, or the heartbeat point of input/listen only */
  uint16_t o2tSize;                /* output data bytes (ignored for a heartbeat) */
  uint16_t t2oInstance;            /* inputs */
  uint16_t t2oSize;                /* input data bytes */
  uint32_t o2tRpiMicroseconds;
  uint32_t t2oRpiMicroseconds;
  uint8_t timeoutMultiplier;   /* 0..7: RPI x4 ... x512 */
  const char* localAddress;    /* dotted IPv4, NULL or "": any */
  uint16_t localPort;          /* 0: 2222 */
  uint16_t originatorVendorId; /* with originatorSerial and the serial below, names the connection */
  uint32_t originatorSerial;
  uint16_t connectionSerial; /* 0: one chosen by the library, unique in the process */
} EtherNetIP_IoParameters;

/*
 * Opens a connection. On success *connection holds its handle (1..) and the result is 1.
 * Otherwise 0, and *outcome (when not NULL) says why, as EtherNetIP_GetLastOutcome would:
 * a refusal is CipStatus with the general status and the extended status words (e.g. 0x01
 * with 0x0119 for a listen only without an owner, 0x0109 and the size the device wants for a
 * wrong size). timeoutSeconds bounds the Forward Open as a message call.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoOpen(const char* address, int32_t port, uint32_t timeoutSeconds,
                                              const EtherNetIP_IoParameters* parameters,
                                              EtherNetIP_Outcome* outcome, int32_t* connection);

/* Replaces the output data (o2tSize bytes; shorter data is filled with zeros). Returns 1, or
 * 0 for an unknown handle, a connection that is not an exclusive owner, or longer data. */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoSetOutput(int32_t connection, const unsigned char* data,
                                                   uint32_t length);

/* 1: Run, 0: Idle. Returns 1, or 0 for an unknown handle, a connection that is not an
 * exclusive owner, or one that is no longer open (a lost connection stays Idle). */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoSetRun(int32_t connection, int32_t run);

typedef struct EtherNetIP_IoPacket {
  int64_t timeMicroseconds;    /* arrival, since 1970-01-01 00:00 UTC */
  uint32_t sequence;           /* 32-bit encapsulation sequence number */
  uint16_t cipSequence;        /* 16-bit CIP sequence count */
  double intervalMilliseconds; /* since the packet accepted before; 0 for the first */
  uint32_t length;             /* data bytes written */
} EtherNetIP_IoPacket;

/*
 * Hands the oldest queued T->O packet: its data (without the sequence count) into data (up
 * to capacity bytes; longer data is cut and length says what was written). Waits up to
 * timeoutMilliseconds for one. Returns 1 with a packet, 0 when none came in time, the handle
 * is unknown or the connection is no longer open and nothing is queued.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoReceive(int32_t connection, uint32_t timeoutMilliseconds,
                                                 EtherNetIP_IoPacket* packet, unsigned char* data,
                                                 uint32_t capacity);

typedef struct EtherNetIP_IoStatistics {
  int32_t state; /* EtherNetIP_IoState{Open,TimedOut,Closed} */
  uint32_t o2tConnectionId;
  uint32_t t2oConnectionId;
  uint32_t o2tApiMicroseconds; /* intervals the device granted */
  uint32_t t2oApiMicroseconds;
  uint32_t timeoutMilliseconds; /* T->O interval x multiplier */
  uint32_t t2oAddress;          /* where T->O arrives (host order): a group when multicast */
  uint16_t t2oPort;
  int32_t o2tRun; /* 1 Run, 0 Idle, -1 heartbeat (no header) */
  int32_t t2oRun; /* -1: modeless */
  uint64_t packetsSent;
  uint64_t packetsReceived; /* accepted */
  uint64_t lost;            /* sequence numbers skipped and not seen since */
  uint64_t duplicated;
  uint64_t outOfOrder; /* stale packets that came after a newer one */
  uint64_t malformed;  /* datagrams for this connection that could not be read */
  uint64_t discarded;  /* accepted but pushed out of the full queue */
  double intervalMeanMilliseconds;
  double intervalMinMilliseconds;
  double intervalMaxMilliseconds;
  double deviationP99Milliseconds; /* 99th percentile of |interval - T->O API| */
} EtherNetIP_IoStatistics;

/* Copies the connection's figures. Returns 1, or 0 for an unknown handle. */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoGetStatistics(int32_t connection,
                                                       EtherNetIP_IoStatistics* statistics);

/* Idle, Forward Close (bounded by timeoutSeconds), and the handle is gone. Returns 1 when the
 * device confirmed the close, 0 otherwise (the handle is released either way). */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_IoClose(int32_t connection, uint32_t timeoutSeconds);

typedef int32_t (*EtherNetIP_IoOpenFunction)(const char*, int32_t, uint32_t, const EtherNetIP_IoParameters*,
                                             EtherNetIP_Outcome*, int32_t*);
typedef int32_t (*EtherNetIP_IoSetOutputFunction)(int32_t, const unsigned char*, uint32_t);
typedef int32_t (*EtherNetIP_IoSetRunFunction)(int32_t, int32_t);
typedef int32_t (*EtherNetIP_IoReceiveFunction)(int32_t, uint32_t, EtherNetIP_IoPacket*, unsigned char*,
                                                uint32_t);
typedef int32_t (*EtherNetIP_IoGetStatisticsFunction)(int32_t, EtherNetIP_IoStatistics*);
typedef int32_t (*EtherNetIP_IoCloseFunction)(int32_t, uint32_t);

typedef struct EtherNetIP_IoFunctions {
  EtherNetIP_IoOpenFunction open;
  EtherNetIP_IoSetOutputFunction setOutput;
  EtherNetIP_IoSetRunFunction setRun;
  EtherNetIP_IoReceiveFunction receive;
  EtherNetIP_IoGetStatisticsFunction getStatistics;
  EtherNetIP_IoCloseFunction close;
} EtherNetIP_IoFunctions;

/* Binds all six or none: returns 1 when all were found, else 0 with every entry NULL. */
static inline int32_t EtherNetIP_BindIoFunctions(EtherNetIP_SymbolLookup lookup, void* library,
                                                 EtherNetIP_IoFunctions* functions) {
  functions->open = (EtherNetIP_IoOpenFunction)lookup(library, "EtherNetIP_IoOpen");
  functions->setOutput = (EtherNetIP_IoSetOutputFunction)lookup(library, "EtherNetIP_IoSetOutput");
  functions->setRun = (EtherNetIP_IoSetRunFunction)lookup(library, "EtherNetIP_IoSetRun");
  functions->receive = (EtherNetIP_IoReceiveFunction)lookup(library, "EtherNetIP_IoReceive");
  functions->getStatistics =
      (EtherNetIP_IoGetStatisticsFunction)lookup(library, "EtherNetIP_IoGetStatistics");
  functions->close = (EtherNetIP_IoCloseFunction)lookup(library, "EtherNetIP_IoClose");
  if (functions->open && functions->setOutput && functions->setRun && functions->receive &&
      functions->getStatistics && functions->close) {
    return 1;
  }
  functions->open = NULL;
  functions->setOutput = NULL;
  functions->setRun = NULL;
  functions->receive = NULL;
  functions->getStatistics = NULL;
  functions->close = NULL;
  return 0;
}

#ifdef __cplusplus
}
#endif

#endif

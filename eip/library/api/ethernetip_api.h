/* The C functions of libEtherNetIP.so, its only exports: the seven of the contract and optional extensions.
 */
#ifndef QUILLMAR_ETHERNETIP_API_H
#define QUILLMAR_ETHERNETIP_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QUILLMAR_EIP_EXPORT __declspec(dllexport)
#else
#define QUILLMAR_EIP_EXPORT __attribute__((visibility("default")))
#endif

/*
 * Rules shared by all functions:
 * - Results are 1 for success and 0 for failure (EtherNetIP_DeInit excepted).
 * - Addresses are NUL-terminated dotted IPv4 texts ("192.168.1.10"); host names are not
 *   resolved and fail (EtherNetIP_DiscoverHost excepted, which exists to resolve them).
 * - Time-outs are whole seconds. A message call bounds its connect and each wait for an
 *   answer by the time-out; discovery ends once one receive has waited the whole time-out.
 *   A time-out of 0 waits for nothing that is not already there.
 * - Output buffers come with an in/out size: capacity in bytes on entry, bytes written on
 *   success. No terminator is written. On every failure, including a result longer than the
 *   capacity, neither the buffer nor the size is touched.
 * - Every message call opens its own TCP connection, registers its own session, unregisters
 *   and closes before it returns; nothing is kept between calls, and calls from several
 *   threads at once are safe. (The exceptions are a batch that the calling thread has
 *   begun for the call's address and port, and the class 3 connection of a device reached
 *   connected; see EtherNetIP_BeginBatch and EtherNetIP_SetDeviceRoute.)
 * - No function throws; every internal failure becomes a result of 0.
 */

/*
 * Prepares the library: switches the diagnostic log off and starts the socket layer.
 * Call once before any other function. Returns 1 when ready, 0 when the socket layer
 * failed to start.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_Init(void);

/*
 * Stops the socket layer. Call once after the last call. Returns 0 on success, otherwise
 * the socket layer's error code.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_DeInit(void);

/*
 * Sends one ListIdentity request as a UDP datagram to broadcastAddress:port and collects
 * answers (up to 504 bytes each) until one receive has waited timeoutSeconds, and never for
 * longer than timeoutSeconds + 10 s in all. Only the first answer of each sender (address and
 * port) counts; datagrams that are no ListIdentity reply are skipped. On success the output
 * holds, for every identity item in arrival order, ten "key;value\n" lines: device,
 * device.port, device.vendor_id, device.device_type, device.product_code,
 * device.revision_major, device.revision_minor, device.status, device.serial_number,
 * device.product_name (the name's bytes as received). When not every item fits the capacity,
 * the items that fit are kept and a last line "devices.left_out;N" says how many are not.
 * No answer gives an empty text and 1. Returns 0 for an address that is not dotted IPv4, a
 * socket error, or a capacity too small even for the left-out line.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_Discover(const char* broadcastAddress, int32_t port,
                                                uint32_t timeoutSeconds, char* output, uint32_t* outputSize);

/*
 * Sends service to class/instance/attribute (three 16-bit logical segments, always all
 * three) with no data and copies the answer's data bytes to the output. Returns 0 when the
 * connection, session or answer fails, the time-out passes, the general status is not 0,
 * or the data is longer than the capacity.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_Read(const char* address, int32_t port, uint32_t timeoutSeconds,
                                            uint8_t service, uint16_t classId, uint16_t instanceId,
                                            uint16_t attributeId, unsigned char* output,
                                            uint32_t* outputSize);

/*
 * Sends service to class/instance/attribute with dataLength bytes of data. Returns 1 when
 * the answer's general status is 0, otherwise (or on any connection, session, time-out or
 * answer failure) 0.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_Write(const char* address, int32_t port, uint32_t timeoutSeconds,
                                             uint8_t service, uint16_t classId, uint16_t instanceId,
                                             uint16_t attributeId, const unsigned char* data,
                                             uint32_t dataLength);

/*
 * Reads elementCount elements of the controller tag tagName (Read Tag routed by Unconnected
 * Send to port 1, slot 0). tagName may address elements, members and a program scope
 * ("Program:Main.Motor[2].Speed", see tag_name_rules.h); a name that cannot be a tag is
 * refused before anything is sent. An answer that does not fit one reply (general status
 * 0x06) is read on with Read Tag Fragmented, on the same session, up to *outputSize bytes.
 * On success the output is the data type (16-bit code, or 0xA0 0x02 and a 16-bit structure
 * handle) followed by the element values. Returns 0 on any failure.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_ReadByTag(const char* address, int32_t port, uint32_t timeoutSeconds,
                                                 const char* tagName, uint16_t elementCount,
                                                 unsigned char* output, uint32_t* outputSize);

/*
 * Writes the controller tag tagName with Write Tag. data must start with the data type code
 * (16-bit, or the four bytes of a structure) and the element count (16-bit), followed by the
 * element values; it is sent unchanged. Data whose request would pass 504 bytes is sent in
 * Write Tag Fragmented pieces, in order. Returns 1 when every general status is 0, otherwise 0.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_WriteByTag(const char* address, int32_t port, uint32_t timeoutSeconds,
                                                  const char* tagName, const unsigned char* data,
                                                  uint32_t dataLength);

/*
 * The seven above are the contract every loader needs; the functions below extend it and a
 * loader must treat each as optional (EtherNetIP_BindFunctions says which come in groups): the
 * batch pair, the last outcome, the packet trace, combined reads, abandoning calls, the pair of
 * searches beyond the broadcast domain, any service to any object, the three of a device's
 * route and connections, and the pair of tag lists and templates. The class 1 I/O functions
 * are declared in ethernetip_io.h and bound by EtherNetIP_BindIoFunctions.
 *
 * Extension beyond the seven: batches. A program that sends many requests to one adapter in
 * a row (a read cycle) may let them share one connection and session. The seven functions
 * keep every contract above; only the connection under a message call changes, and only
 * for the calling thread. A loader must treat these two as optional.
 *
 * Between EtherNetIP_BeginBatch and EtherNetIP_EndBatch for address:port, the message calls
 * (Read, Write, ReadByTag, WriteByTag) of the calling thread to that address and port (the
 * same dotted text, compared as an address) use one connection and session: the first call
 * opens and registers it, later calls reuse it. A call that fails for any reason (connection,
 * session, time-out, answer, or a general status other than 0) closes it, and the next call
 * opens a new one; so an adapter that closes after a fault costs one failed call. Calls from
 * other threads, and calls to other adapters, are not affected. A batch that is never ended
 * is ended when its thread ends.
 */

/*
 * Begins a batch for the calling thread and address:port. Connects nothing yet. Beginning a
 * batch that is already open keeps it as it is. Returns 1, or 0 for an address that is not
 * dotted IPv4 or a port outside 0..65535.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_BeginBatch(const char* address, int32_t port);

/*
 * Ends the calling thread's batch for address:port: unregisters its session and closes the
 * connection, when one is open. Returns 1 when a batch was ended, 0 when none was open.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_EndBatch(const char* address, int32_t port);

/*
 * Extension beyond the seven: why a message call failed. The seven keep their contracts; a
 * program that wants more than 0 asks afterwards, on the same thread. A loader must treat
 * this function as optional.
 *
 * Every message call (Read, Write, ReadByTag, WriteByTag) records its outcome for the calling
 * thread, replacing the one before; calls of other threads and the other functions leave it
 * alone. Kinds:
 *   Success              the call returned 1
 *   NoConnection         the device could not be reached (no route, socket error)
 *   ConnectionRefused    the device refused the TCP connection (nothing listens on the port)
 *   Timeout              the connect or an answer took longer than the call's time-out
 *   ConnectionClosed     the device closed or reset the connection before it answered
 *   EncapsulationStatus  the answer's encapsulation header carried a status other than 0
 *                        (encapsulationStatus holds it)
 *   CipStatus            the Message Router answered with a general status other than 0
 *                        (generalStatus and the first extendedCount words of extended)
 *   MalformedAnswer      the answer could not be decoded, or did not answer the request
 *   AnswerTooLong        the answer's data did not fit the caller's buffer
 *   BadArguments         the call refused its arguments before sending anything
 * Fields that a kind does not use are 0. A device may give more than 8 extended status
 * words; extendedCount then is 8 and holds the first eight.
 */
enum {
  EtherNetIP_OutcomeSuccess = 0,
  EtherNetIP_OutcomeNoConnection = 1,
  EtherNetIP_OutcomeConnectionRefused = 2,
  EtherNetIP_OutcomeTimeout = 3,
  EtherNetIP_OutcomeConnectionClosed = 4,
  EtherNetIP_OutcomeEncapsulationStatus = 5,
  EtherNetIP_OutcomeCipStatus = 6,
  EtherNetIP_OutcomeMalformedAnswer = 7,
  EtherNetIP_OutcomeAnswerTooLong = 8,
  EtherNetIP_OutcomeBadArguments = 9
};

#define ETHERNETIP_MAX_EXTENDED_STATUS 8

typedef struct EtherNetIP_Outcome {
  int32_t kind;                 /* one of the EtherNetIP_Outcome... values */
  uint32_t encapsulationStatus; /* of the answer's encapsulation header */
  uint8_t generalStatus;        /* CIP general status of the answer */
  uint8_t extendedCount;        /* extended status words in extended, 0..8 */
  uint16_t extended[ETHERNETIP_MAX_EXTENDED_STATUS];
} EtherNetIP_Outcome;

/*
 * Copies the outcome of the calling thread's last message call to *outcome. Returns 1, or 0
 * when outcome is NULL or the thread has made no message call yet (then *outcome is not
 * touched).
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_GetLastOutcome(EtherNetIP_Outcome* outcome);

/*
 * Extension beyond the seven: a packet trace. A loader must treat this function as optional.
 *
 * While a callback is registered, every encapsulation packet that a message call or a search
 * sends or receives is handed to it: the whole packet (header and data) as it went over the
 * wire, with both ends and a time stamp. The callback runs on the thread that made the call,
 * before the call returns; it must not keep the bytes pointer, must return quickly and must
 * not call EtherNetIP_SetTraceCallback. A packet that could not be received whole (a
 * time-out, a closed connection) is not traced. Without a callback the tracing costs one
 * atomic load per packet.
 */
enum { EtherNetIP_TraceSent = 0, EtherNetIP_TraceReceived = 1 };
enum { EtherNetIP_TraceTcp = 0, EtherNetIP_TraceUdp = 1 };

typedef struct EtherNetIP_TraceRecord {
  int32_t direction;     /* EtherNetIP_TraceSent or EtherNetIP_TraceReceived */
  int32_t transport;     /* EtherNetIP_TraceTcp or EtherNetIP_TraceUdp */
  uint32_t localAddress; /* IPv4 in host byte order; 0 when unknown */
  uint32_t peerAddress;  /* IPv4 in host byte order */
  uint16_t localPort;
  uint16_t peerPort;
  int64_t timeMicroseconds;   /* since 1970-01-01 00:00 UTC */
  const unsigned char* bytes; /* the encapsulation packet, valid during the callback */
  uint32_t length;
} EtherNetIP_TraceRecord;

typedef void (*EtherNetIP_TraceCallback)(const EtherNetIP_TraceRecord* record, void* context);

/*
 * Registers callback with context for every thread's calls, replacing the one before; NULL
 * ends the trace. When it returns, no callback of an earlier registration is still running
 * or will run again, so its context may be freed. Returns 1.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_SetTraceCallback(EtherNetIP_TraceCallback callback, void* context);

/*
 * Extension: combined reads. A read cycle of many attributes or tags of one adapter costs one
 * round trip per read; CIP's Multiple Service Packet (service 0x0A to the Message Router,
 * class 0x02 instance 1) carries several requests in one message, each answered with its own
 * status. A loader must treat this function as optional.
 *
 * EtherNetIP_ReadMultiple reads count items of address:port. Each item is either an EPath read
 * (tagName NULL: service to class/instance/attribute with no data, exactly the request of
 * EtherNetIP_Read) or a tag read (tagName set: elementCount elements, exactly the request of
 * EtherNetIP_ReadByTag). Consecutive EPath items are packed into packets of at most 504 bytes
 * of request (the size every adapter takes unconnected). Tag items travel apart from them, as
 * controllers take them: bare Read Tags in one packet to the target's Message Router, sent as
 * the one request of an Unconnected Send to port 1, slot 0, the whole message within 504
 * bytes; a tag answer too large for the packet's reply (0x11 or 0x06) is read alone, in
 * fragments. An item that fits no packet with another, and every item of an adapter that
 * refuses packets, is sent alone. The refusal
 * (a general status of 0x08 "Service not supported", 0x04, 0x05 or 0x16, or an answer that is
 * not a well-formed packet reply) is remembered per address and port for ten minutes, so such
 * an adapter costs one wasted message, not one per call. An item whose answer did not fit the
 * packet's reply (0x11 "Reply data too large") is asked again alone. Writes are never packed.
 *
 * Per item, on return: result is 1 or 0 exactly as the single call would have returned it;
 * generalStatus is the general status of the item's own answer, or -1 when no readable answer
 * came (connection, session, time-out); output and outputSize follow the single call's in/out
 * size contract (untouched when result is 0). The calls of the thread's batch for the adapter
 * share its session, as the single calls do; otherwise the call opens one session for all
 * items and closes it before returning. The time-out bounds each message as in a single call.
 *
 * Returns 1 when every item was attempted (the items say how each went), 0 for a NULL item
 * list with a count other than 0, or an address that is not dotted IPv4. messagesSent, when
 * not NULL, receives the number of request messages sent. After a return of 1 the last outcome
 * (EtherNetIP_GetLastOutcome) is success, or, when an item got no answer at all (time-out,
 * connection closed, refused or not made), the failure of the first such item: that is why
 * the items with generalStatus -1 failed, unless the device answered them unreadably.
 */
typedef struct EtherNetIP_ReadItem {
  const char* tagName;   /* NULL: an EPath read */
  uint16_t elementCount; /* tag reads */
  uint8_t service;       /* EPath reads: service, class, instance, attribute */
  uint16_t classId;
  uint16_t instanceId;
  uint16_t attributeId;
  unsigned char* output;
  uint32_t outputSize;   /* in: capacity in bytes; out: bytes written when result is 1 */
  int32_t result;        /* out */
  int32_t generalStatus; /* out */
} EtherNetIP_ReadItem;

QUILLMAR_EIP_EXPORT int32_t EtherNetIP_ReadMultiple(const char* address, int32_t port,
                                                    uint32_t timeoutSeconds, EtherNetIP_ReadItem* items,
                                                    uint32_t count, uint32_t* messagesSent);

typedef int32_t (*EtherNetIP_ReadMultipleFunction)(const char*, int32_t, uint32_t, EtherNetIP_ReadItem*,
                                                   uint32_t, uint32_t*);

/*
 * Ends every call in flight at once (it fails as if the connection had closed) and every later
 * call likewise, until the next EtherNetIP_Init: for a program that is closing and will not wait
 * for a silent device's time-out. Optional, like the batches. Returns 1.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_AbandonCalls(void);

typedef int32_t (*EtherNetIP_AbandonCallsFunction)(void);

/*
 * Extension: searches beyond the broadcast domain. A ListIdentity broadcast stops at the first
 * router and many plant networks drop broadcasts; these two ask by unicast instead. A loader
 * must treat both functions as optional.
 *
 * Both write the discovery text of EtherNetIP_Discover (ten "key;value\n" lines per identity
 * item, the "devices.left_out;N" line when not all fit) under the same in/out size contract;
 * no answer gives an empty text and 1.
 */

/*
 * Asks one host: host is a dotted IPv4 address or a host name (resolved by the system to its
 * first IPv4 address). A unicast ListIdentity request goes to host:port, again every second
 * while no answer has come; the call ends at the first ListIdentity reply from the host's
 * address (a reply from any other sender is ignored) or once timeoutSeconds have passed. When
 * half that time has passed without an answer (UDP filtered on the way), ListIdentity is asked
 * once more over a TCP connection to host:port with the time that is left.
 * Each device of the answer is listed where it was asked: "device" is the host's address, and
 * "device.port" the port asked unless the device advertises a port of its own on that address.
 * When this differs from the socket address the device advertises, a line
 * "device.advertised;a.b.c.d:port" follows its ten lines.
 * Returns 0 for a name that does not resolve, an address that names no single host (0.0.0.0,
 * a broadcast or multicast address), a port outside 0..65535, a socket error or a capacity
 * too small even for the left-out line.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_DiscoverHost(const char* host, int32_t port, uint32_t timeoutSeconds,
                                                    char* output, uint32_t* outputSize);

/* A range search asks at most this many addresses, at most this many per second. */
#define ETHERNETIP_MAX_RANGE_ADDRESSES 4096
#define ETHERNETIP_RANGE_REQUESTS_PER_SECOND 250

/*
 * Called on the searching thread before each request with the number of addresses asked so
 * far and the number in the range, and at least every 100 ms while the search waits for the
 * last answers (then asked equals total). Returning 0 stops the search.
 */
typedef int32_t (*EtherNetIP_SearchProgress)(uint32_t asked, uint32_t total, void* context);

/*
 * Asks every address from firstAddress to lastAddress (dotted IPv4, both included, at most
 * ETHERNETIP_MAX_RANGE_ADDRESSES) by a unicast ListIdentity request to port, in order and never
 * faster than ETHERNETIP_RANGE_REQUESTS_PER_SECOND (a full range takes about 16 s). Answers are
 * gathered as EtherNetIP_Discover gathers them (the first of each sender, senders outside the
 * range ignored) until no new answer came for timeoutSeconds after the last request, and
 * never for more than timeoutSeconds + 10 s after it. An address the system refuses to send
 * to (no route to it, a broadcast address) is skipped; no request is sent with broadcast
 * permission. progress (may be NULL) sees the search advance and can stop it: a stopped
 * search returns 1 with the answers gathered until then. Returns 0 for an address that is not
 * dotted IPv4, a range that is reversed or holds more than ETHERNETIP_MAX_RANGE_ADDRESSES
 * addresses, a port outside 0..65535, a socket error or a capacity too small even for the
 * left-out line.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_DiscoverRange(const char* firstAddress, const char* lastAddress,
                                                     int32_t port, uint32_t timeoutSeconds,
                                                     EtherNetIP_SearchProgress progress, void* context,
                                                     char* output, uint32_t* outputSize);

typedef int32_t (*EtherNetIP_DiscoverHostFunction)(const char*, int32_t, uint32_t, char*, uint32_t*);
typedef int32_t (*EtherNetIP_DiscoverRangeFunction)(const char*, const char*, int32_t, uint32_t,
                                                    EtherNetIP_SearchProgress, void*, char*, uint32_t*);

/*
 * Extension: any service to any object, as the commissioning services need them (Set Attribute
 * Single, Get Attributes All, Reset, Initiate Upload, Upload Transfer). A loader must treat this
 * function as optional.
 *
 * Sends service to classId/instanceId and, when attributeId is 0..65535, that attribute (-1: a
 * path of class and instance only), in 8-bit logical segments where the number fits a byte,
 * with dataLength bytes of data, and copies the answer's data to the output under the in/out
 * size contract. Returns 1 when the general status is 0; otherwise 0, with the device's general
 * and extended status in EtherNetIP_GetLastOutcome (kind CipStatus), as for every other failure.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_SendService(const char* address, int32_t port, uint32_t timeoutSeconds,
                                                   uint8_t service, uint16_t classId, uint16_t instanceId,
                                                   int32_t attributeId, const unsigned char* data,
                                                   uint32_t dataLength, unsigned char* output,
                                                   uint32_t* outputSize);

typedef int32_t (*EtherNetIP_SendServiceFunction)(const char*, int32_t, uint32_t, uint8_t, uint16_t, uint16_t,
                                                  int32_t, const unsigned char*, uint32_t, unsigned char*,
                                                  uint32_t*);

/* --- Extension: how a device is reached (route, connected messaging). All three or none. --- */

/* The messaging choices of EtherNetIP_SetDeviceRoute. */
#define ETHERNETIP_MESSAGING_AUTOMATIC 0   /* unconnected; on a connection once a tag request gets 0x08 */
#define ETHERNETIP_MESSAGING_CONNECTED 1   /* always on a class 3 connection */
#define ETHERNETIP_MESSAGING_UNCONNECTED 2 /* never a connection */

/*
 * Sets how the tag and EPath calls reach the device at address:port from now on. route is
 * "port,link" pairs ("1,0", "1,3", "2,10.1.2.3,1,0": link addresses that are not numbers
 * 0-255 go as extended link addresses), "none" (no Unconnected Send: every request goes
 * straight to the adapter's Message Router), or NULL or "" for the default (tags through
 * port 1, slot 0; EPath requests straight to the adapter). An EPath request takes the route
 * only when one is set. messaging is one of ETHERNETIP_MESSAGING_*. A class 3 connection is
 * opened by the first request that needs it (a Large Forward Open of 4002 bytes, then a
 * standard one of 504) with RPI 2 s and time-out multiplier x16, and closed by
 * EtherNetIP_CloseConnections, EtherNetIP_DeInit, a change of the device's route, or after
 * 20 s without a request. Returns 0 for an address, port, route or choice it cannot use (and
 * changes nothing), else 1. Nothing is sent.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_SetDeviceRoute(const char* address, int32_t port, const char* route,
                                                      int32_t messaging);

/*
 * Closes (Forward Close) the class 3 connection to address:port, or every connection when
 * address is NULL (each Forward Close waits for its answer as long as the call that opened the
 * connection would). Returns 1, or 0 for an
 * address that is not dotted IPv4.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_CloseConnections(const char* address, int32_t port);

/*
 * Our originator vendor id and serial number in every later Forward Open (until set: vendor
 * id 0xFFFE and a serial number drawn when the first connection opens). Returns 1.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_SetOriginator(uint16_t vendorId, uint32_t serialNumber);

typedef int32_t (*EtherNetIP_SetDeviceRouteFunction)(const char*, int32_t, const char*, int32_t);
typedef int32_t (*EtherNetIP_CloseConnectionsFunction)(const char*, int32_t);
typedef int32_t (*EtherNetIP_SetOriginatorFunction)(uint16_t, uint32_t);

/* --- Extension: a controller's tag list and structure templates. Both or neither. --- */

/* EtherNetIP_ListTags flags. */
#define ETHERNETIP_TAGS_SYSTEM 1u /* also the system entries (type bit 12, names beginning "__") */

/*
 * Lists the tags of the controller at address:port from the Symbol Object (class 0x6B) by Get
 * Instance Attribute List (0x55), page after page while the answer is a partial transfer
 * (0x06), along the device's route and messaging (EtherNetIP_SetDeviceRoute). program NULL or
 * "": the controller scope, whose list also holds the programs as "Program:NAME" entries;
 * else that program's own tags. Starts at instance startInstance (0 for the first).
 * The output is text, one line per tag in the controller's order:
 *   tag;INSTANCE;NAME;TYPE;ELEMENT_SIZE;D1,D2,D3
 * TYPE the symbol type word as 0xHHHH (bits 0-11 the type code or template id, bits 13-14
 * the count of dimensions, bit 15 a structure), ELEMENT_SIZE in bytes, D1-D3 the dimensions.
 * Lines are added while they fit outputSize less 256 bytes, and then one last line:
 *   tags.more;N         the buffer is full: call again with startInstance N
 *   tags.complete       the list is whole
 *   tags.stopped;REASON a later page was malformed, refused or lost; the lines before it stand
 * One call sends at most 4096 requests (then "tags.more"), so it ends in bounded time
 * whatever the controller holds. Returns 0 when the first request is refused (a device
 * without a tag list: the CIP status in EtherNetIP_GetLastOutcome), on a connection or session
 * failure before anything was read, for flags other than ETHERNETIP_TAGS_SYSTEM, or for an
 * outputSize under 256.
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_ListTags(const char* address, int32_t port, uint32_t timeoutSeconds,
                                                const char* program, uint32_t startInstance, uint32_t flags,
                                                char* output, uint32_t* outputSize);

/*
 * Reads template templateId (the Template Object, class 0x6C): its attributes 1, 2, 4 and 5
 * by Get Attribute List (0x03), then the definition by Read Template (0x4C) in pages that
 * fit one message, each from the byte offset reached. The output is text:
 *   template;ID;NAME;HANDLE;MEMBER_COUNT;STRUCTURE_SIZE
 *   member;NAME;TYPE;OFFSET;INFO            (one per member, in the definition's order)
 *   template.stopped;REASON                 (only when the definition broke off)
 * HANDLE and TYPE as 0xHHHH (a TYPE with bit 15 set names another template in bits 0-11;
 * 0x0FCE is the controller STRING), OFFSET the member's byte offset in the structure, INFO
 * its array size, or the bit number of a BOOL member. A definition larger than 1 MiB is
 * refused before it is read. Returns 0 when the device refuses the attributes (no such
 * template, no Template Object), they are malformed, the connection fails, or the text does
 * not fit outputSize (kind AnswerTooLong).
 */
QUILLMAR_EIP_EXPORT int32_t EtherNetIP_ReadTemplate(const char* address, int32_t port,
                                                    uint32_t timeoutSeconds, uint16_t templateId,
                                                    char* output, uint32_t* outputSize);

typedef int32_t (*EtherNetIP_ListTagsFunction)(const char*, int32_t, uint32_t, const char*, uint32_t,
                                               uint32_t, char*, uint32_t*);
typedef int32_t (*EtherNetIP_ReadTemplateFunction)(const char*, int32_t, uint32_t, uint16_t, char*,
                                                   uint32_t*);

/* Pointer types for binding the functions by name at run time. */
typedef int32_t (*EtherNetIP_InitFunction)(void);
typedef int32_t (*EtherNetIP_DeInitFunction)(void);
typedef int32_t (*EtherNetIP_DiscoverFunction)(const char*, int32_t, uint32_t, char*, uint32_t*);
typedef int32_t (*EtherNetIP_ReadFunction)(const char*, int32_t, uint32_t, uint8_t, uint16_t, uint16_t,
                                           uint16_t, unsigned char*, uint32_t*);
typedef int32_t (*EtherNetIP_WriteFunction)(const char*, int32_t, uint32_t, uint8_t, uint16_t, uint16_t,
                                            uint16_t, const unsigned char*, uint32_t);
typedef int32_t (*EtherNetIP_ReadByTagFunction)(const char*, int32_t, uint32_t, const char*, uint16_t,
                                                unsigned char*, uint32_t*);
typedef int32_t (*EtherNetIP_WriteByTagFunction)(const char*, int32_t, uint32_t, const char*,
                                                 const unsigned char*, uint32_t);
typedef int32_t (*EtherNetIP_BeginBatchFunction)(const char*, int32_t);
typedef int32_t (*EtherNetIP_EndBatchFunction)(const char*, int32_t);
typedef int32_t (*EtherNetIP_GetLastOutcomeFunction)(EtherNetIP_Outcome*);
typedef int32_t (*EtherNetIP_SetTraceCallbackFunction)(EtherNetIP_TraceCallback, void*);

/*
 * The exports as one table of pointers. Every program that binds the library at run time
 * binds it through EtherNetIP_BindFunctions, so that each export's name is written once.
 */
typedef struct EtherNetIP_Functions {
  EtherNetIP_InitFunction init;
  EtherNetIP_DeInitFunction deInit;
  EtherNetIP_DiscoverFunction discover;
  EtherNetIP_ReadFunction read;
  EtherNetIP_WriteFunction write;
  EtherNetIP_ReadByTagFunction readByTag;
  EtherNetIP_WriteByTagFunction writeByTag;
  /* The batch extension: both or neither. */
  EtherNetIP_BeginBatchFunction beginBatch;
  EtherNetIP_EndBatchFunction endBatch;
  /* Optional each: why the last call failed, the packet trace, and combined reads. */
  EtherNetIP_GetLastOutcomeFunction getLastOutcome;
  EtherNetIP_SetTraceCallbackFunction setTraceCallback;
  EtherNetIP_ReadMultipleFunction readMultiple;
  /* Optional: ending the calls in flight when the program closes. */
  EtherNetIP_AbandonCallsFunction abandonCalls;
  /* Searches beyond the broadcast domain: both or neither. */
  EtherNetIP_DiscoverHostFunction discoverHost;
  EtherNetIP_DiscoverRangeFunction discoverRange;
  /* Optional: any service to any object. */
  EtherNetIP_SendServiceFunction sendService;
  /* How a device is reached: all three or none. */
  EtherNetIP_SetDeviceRouteFunction setDeviceRoute;
  EtherNetIP_CloseConnectionsFunction closeConnections;
  EtherNetIP_SetOriginatorFunction setOriginator;
  /* A controller's tag list and templates: both or neither. */
  EtherNetIP_ListTagsFunction listTags;
  EtherNetIP_ReadTemplateFunction readTemplate;
} EtherNetIP_Functions;

/* Finds an exported symbol by name, NULL when there is none; dlsym has this shape. */
typedef void* (*EtherNetIP_SymbolLookup)(void* library, const char* name);

/*
 * Fills the table from the library through lookup. Returns 1 when the seven functions of the
 * contract were all found, else 0 (the table then holds what was found). Of the optional
 * ones, each group (batches, searches beyond the broadcast domain, routes, tag lists) is kept
 * only when all of it is found: a library built before an extension does not offer it.
 */
static inline int32_t EtherNetIP_BindFunctions(EtherNetIP_SymbolLookup lookup, void* library,
                                               EtherNetIP_Functions* functions) {
  functions->init = (EtherNetIP_InitFunction)lookup(library, "EtherNetIP_Init");
  functions->deInit = (EtherNetIP_DeInitFunction)lookup(library, "EtherNetIP_DeInit");
  functions->discover = (EtherNetIP_DiscoverFunction)lookup(library, "EtherNetIP_Discover");
  functions->read = (EtherNetIP_ReadFunction)lookup(library, "EtherNetIP_Read");
  functions->write = (EtherNetIP_WriteFunction)lookup(library, "EtherNetIP_Write");
  functions->readByTag = (EtherNetIP_ReadByTagFunction)lookup(library, "EtherNetIP_ReadByTag");
  functions->writeByTag = (EtherNetIP_WriteByTagFunction)lookup(library, "EtherNetIP_WriteByTag");
  functions->beginBatch = (EtherNetIP_BeginBatchFunction)lookup(library, "EtherNetIP_BeginBatch");
  functions->endBatch = (EtherNetIP_EndBatchFunction)lookup(library, "EtherNetIP_EndBatch");
  if (functions->beginBatch == NULL || functions->endBatch == NULL) {
    functions->beginBatch = NULL;
    functions->endBatch = NULL;
  }
  functions->getLastOutcome = (EtherNetIP_GetLastOutcomeFunction)lookup(library, "EtherNetIP_GetLastOutcome");
  functions->setTraceCallback =
      (EtherNetIP_SetTraceCallbackFunction)lookup(library, "EtherNetIP_SetTraceCallback");
  functions->readMultiple = (EtherNetIP_ReadMultipleFunction)lookup(library, "EtherNetIP_ReadMultiple");
  functions->abandonCalls = (EtherNetIP_AbandonCallsFunction)lookup(library, "EtherNetIP_AbandonCalls");
  functions->discoverHost = (EtherNetIP_DiscoverHostFunction)lookup(library, "EtherNetIP_DiscoverHost");
  functions->discoverRange = (EtherNetIP_DiscoverRangeFunction)lookup(library, "EtherNetIP_DiscoverRange");
  if (functions->discoverHost == NULL || functions->discoverRange == NULL) {
    functions->discoverHost = NULL;
    functions->discoverRange = NULL;
  }
  functions->sendService = (EtherNetIP_SendServiceFunction)lookup(library, "EtherNetIP_SendService");
  functions->setDeviceRoute = (EtherNetIP_SetDeviceRouteFunction)lookup(library, "EtherNetIP_SetDeviceRoute");
  functions->closeConnections =
      (EtherNetIP_CloseConnectionsFunction)lookup(library, "EtherNetIP_CloseConnections");
  functions->setOriginator = (EtherNetIP_SetOriginatorFunction)lookup(library, "EtherNetIP_SetOriginator");
  if (functions->setDeviceRoute == NULL || functions->closeConnections == NULL ||
      functions->setOriginator == NULL) {
    functions->setDeviceRoute = NULL;
    functions->closeConnections = NULL;
    functions->setOriginator = NULL;
  }
  functions->listTags = (EtherNetIP_ListTagsFunction)lookup(library, "EtherNetIP_ListTags");
  functions->readTemplate = (EtherNetIP_ReadTemplateFunction)lookup(library, "EtherNetIP_ReadTemplate");
  if (functions->listTags == NULL || functions->readTemplate == NULL) {
    functions->listTags = NULL;
    functions->readTemplate = NULL;
  }
  return functions->init != NULL && functions->deInit != NULL && functions->discover != NULL &&
         functions->read != NULL && functions->write != NULL && functions->readByTag != NULL &&
         functions->writeByTag != NULL;
}

#ifdef __cplusplus
}
#endif

#endif

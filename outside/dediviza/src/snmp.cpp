// SNMP sessions of a search.
#include "snmp.h"

#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace dediviza {

// Sends SNMP gets through net-snmp's single-session calls and hands each answer to the session's
// handler. open builds the session; get parses the OID text and queues a Pending record, whose
// address travels with the request. read, called once the socket is readable, makes net-snmp run
// onPdu, which finds the session and tag in that record. The handler thus runs inside read, on the
// thread that called it.
const char* const kDeviceIdOid = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";
const char* const kSysDescrOid = "1.3.6.1.2.1.1.1.0";
const char* const kIfPhysAddressOid = "1.3.6.1.2.1.2.2.1.6.1";

namespace {

// net-snmp's global settings, once: no configuration or persistent files are read or written.
void prepareLibrary() {
    static std::once_flag once;
    // The settings are process-wide; call_once makes a second thread wait until all four are in
    // place.
    std::call_once(once, [] {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    });
}

// Dotted decimal text into sub-identifiers.
std::optional<std::vector<oid>> parseOid(const char* text) {
    std::vector<oid> name;
    const char* p = text;
    while (*p) {
        // A part must start with a digit, so "1..3" and a leading dot are refused. One trailing
        // dot passes, because the loop ends right after it.
        if (*p < '0' || *p > '9' || name.size() >= MAX_OID_LEN)
            return std::nullopt;
        unsigned long v = 0;
        while (*p >= '0' && *p <= '9')
            v = v * 10 + static_cast<unsigned long>(*p++ - '0');
        name.push_back(static_cast<oid>(v));
        if (*p == '.')
            ++p;
    }
    if (name.empty())
        return std::nullopt;
    return name;
}

// The address an answer came from.
Ipv4 sourceOf(const netsnmp_pdu* pdu) {
    if (pdu->transport_data == nullptr)
        return 0;
    // The larger structure is tested first: a length that fits an address pair also passes the
    // sockaddr_in test below, which would then read the wrong bytes.
    if (pdu->transport_data_length >= static_cast<int>(sizeof(netsnmp_indexed_addr_pair))) {
        const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(pdu->transport_data);
        return pair->remote_addr.sin.sin_family == AF_INET ? pair->remote_addr.sin.sin_addr.s_addr
                                                           : 0;
    }
    if (pdu->transport_data_length >= static_cast<int>(sizeof(sockaddr_in))) {
        const auto* in = static_cast<const sockaddr_in*>(pdu->transport_data);
        return in->sin_family == AF_INET ? in->sin_addr.s_addr : 0;
    }
    return 0;
}

// Every answer to a request: handed on, and the request kept open, since a broadcast request
// has further answers coming.
int onPdu(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
    if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || pdu == nullptr || magic == nullptr)
        return 1;
    const auto* pending = static_cast<const SnmpSession::Pending*>(magic);
    SnmpAnswer answer;
    answer.source = sourceOf(pdu);
    answer.errorStatus = pdu->errstat;
    const netsnmp_variable_list* v = pdu->variables;
    // get puts one object in each request, so the first binding is enough. An answer of another
    // type is still delivered, with hasValue left false.
    if (v && v->type == ASN_OCTET_STR && v->val.string) {
        answer.hasValue = true;
        answer.value.assign(reinterpret_cast<const char*>(v->val.string),
                            std::min<std::size_t>(v->val_len, kMaxValueBytes));
    }
    // Zero is sourceOf's mark for an unknown source; such an answer belongs to no device and is
    // dropped.
    if (answer.source != 0)
        pending->session->deliver(pending->tag, answer);
    // Zero tells net-snmp that the request is not finished, so the next device's answer still
    // finds it.
    return 0;
}

} // namespace

std::unique_ptr<SnmpSession> SnmpSession::open(Ipv4 peer, const snmpsettings::Settings& settings,
                                               Handler handler) {
    prepareLibrary();
    std::unique_ptr<SnmpSession> self(new SnmpSession);
    self->m_handler = std::move(handler);
    // s.peername only borrows these characters, so the string must live until snmp_sess_open has
    // made its copy.
    const std::string name = "udp:" + dotted(peer) + ":" + std::to_string(settings.port);
    netsnmp_session s;
    snmp_sess_init(&s);
    s.version = settings.version;
    s.community = reinterpret_cast<u_char*>(const_cast<char*>(settings.community.c_str()));
    s.community_len = settings.community.size();
    s.peername = const_cast<char*>(name.c_str());
    s.flags |= SNMP_FLAGS_UDP_BROADCAST;
    // net-snmp sends each request once; the timeout below is in microseconds, which makes it 600
    // seconds.
    s.retries = 0;
    // Requests stay open until the session closes; the search keeps its own time.
    s.timeout = 600L * 1000 * 1000;
    self->m_session = snmp_sess_open(&s);
    if (self->m_session == nullptr)
        return nullptr;
    return self;
}

SnmpSession::~SnmpSession() {
    // m_pending is destroyed after this body, so the records outlive the requests that point to
    // them.
    if (m_session)
        snmp_sess_close(m_session);
}

bool SnmpSession::get(const char* oidText, uint32_t tag) {
    const auto name = parseOid(oidText);
    if (!name)
        return false;
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    if (pdu == nullptr)
        return false;
    if (snmp_add_null_var(pdu, name->data(), name->size()) == nullptr) {
        snmp_free_pdu(pdu);
        return false;
    }
    // The record is stored before the send because its address goes along. On failure it is still
    // the last element, so pop_back removes the right one.
    m_pending.push_back({this, tag});
    if (snmp_sess_async_send(m_session, pdu, &onPdu, &m_pending.back()) == 0) {
        // A sent PDU belongs to net-snmp; only after a failed send is it freed here.
        snmp_free_pdu(pdu);
        m_pending.pop_back();
        return false;
    }
    return true;
}

int SnmpSession::socket() const {
    netsnmp_transport* t = snmp_sess_transport(m_session);
    return t ? t->sock : -1;
}

void SnmpSession::read() {
    const int sock = socket();
    if (sock < 0)
        return;
    netsnmp_large_fd_set set;
    // Sized by the descriptor, the set also takes sockets numbered beyond a plain fd_set's limit.
    netsnmp_large_fd_set_init(&set, sock + 1);
    NETSNMP_LARGE_FD_SET(sock, &set);
    snmp_sess_read2(m_session, &set);
    netsnmp_large_fd_set_cleanup(&set);
}

} // namespace dediviza

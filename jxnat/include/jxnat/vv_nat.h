/* NAT traversal: UDP connections to devices known by uuid, through the P2P servers,
 * with hole punching, relay fallback and reliable delivery of messages. */
#ifndef JXNAT_VV_NAT_H
#define JXNAT_VV_NAT_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NatCallbacks {
  void (*onConnected)(int id);
  void (*onClosed)(int id, int reason);
  void (*onRecv)(int id, const void* data, unsigned length);
  void (*reserved4)(void);
  void (*reserved5)(void);
  void (*reserved6)(void);
} NatCallbacks;

typedef struct NatServerAddr {
  unsigned int ip; /* network byte order */
  int port;
  int natType;
  int extra;
} NatServerAddr;

typedef struct NatUuidQuery {
  int count;
  char uuid[32][32];
  int answered[32];
} NatUuidQuery;

typedef struct NatUuidRegister {
  int count;
  char uuid[32][32];
  int valid[32];
  char serverIp[32][32];
  int serverPort[32];
  int natType[32];
  int extra[32];
} NatUuidRegister;

/* 1 on success, else a negative code (see vv_nat_get_last_error). */
int vv_nat_init(const char* serverIp, unsigned short port, const char* uuid, unsigned short localPort,
                const NatCallbacks* callbacks, int clientKind);
int vv_nat_uninit(void);
/* Non-zero: a vv_nat_init in progress on another thread gives up at once, and new ones fail
   until this is called again with 0. */
int vv_nat_abort_init(int abort);
int vv_nat_connect(const char* destUuid, int unused);
int vv_nat_close(int id);
int vv_nat_safe_send(int id, const void* data, int length, int start, int end);
int vv_nat_get_connect_type(int id, int* limits7);
int vv_nat_get_server_status(void);
int vv_nat_get_uuids_info(int timeoutSec, NatUuidQuery* query,
                          void (*callback)(const char* uuid, int online, int user), int user);
int vv_nat_set_uuids_register_info(const NatUuidRegister* info);
int vv_nat_set_cache_enable(int enable);
int vv_nat_set_slice_size(int size);
int vv_nat_set_option(int option);
int vv_nat_set_flag(int flag);
int vv_nat_get_last_error(char* buffer, int length, int language);

#ifdef __cplusplus
}
#endif
#endif

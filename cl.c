/*
 * Opens a JACK client without starting a server, prints JACK-related sockets and shared-memory
 * socket files, then closes the client.
 */
#include <jack/jack.h>
#include <unistd.h>
#include <stdlib.h>
int main(){ jack_client_t*c=jack_client_open("My Probe Name",JackNoStartServer,NULL); if(!c) return 1; system("ss -xl | grep -i jack; ls -la /dev/shm/ | grep '^s'"); jack_client_close(c); return 0;}

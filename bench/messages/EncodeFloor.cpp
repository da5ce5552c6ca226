// The floor of encoding one text for a number of devices, on parsed keys:
// one ephemeral P-521 key, one ECDH per device and one signature, as the
// packet encoder cannot avoid. Prints the rate as one JSON line; the burst
// benchmark runs it between its bursts.
//
//     bench_encode_floor <devices> <seconds>
#include "BenchTiming.h"
#include "OpenSslFloor.h"

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    const int devices = argc > 2 ? std::atoi(argv[1]) : 0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
    if (devices < 1 || devices > 1000 || seconds <= 0 || seconds > 600) {
        std::fprintf(stderr, "usage: bench_encode_floor <devices 1-1000> <seconds>\n");
        return 2;
    }
    EVP_PKEY *sender = EVP_EC_gen("P-521");
    std::vector<EVP_PKEY *> recipients;
    for (int i = 0; i < devices; ++i)
        recipients.push_back(EVP_EC_gen("P-521"));
    const std::vector<unsigned char> content(520, 0x42);
    const double rate = bench::rate(
        [&] {
            EVP_PKEY *ephemeral = EVP_EC_gen("P-521");
            for (EVP_PKEY *recipient : recipients)
                bench::sslDerive(ephemeral, recipient);
            bench::sslSign(sender, content);
            EVP_PKEY_free(ephemeral);
        },
        seconds);
    std::printf("{\"perSecond\": %.3f}\n", rate);
    for (EVP_PKEY *key : recipients)
        EVP_PKEY_free(key);
    EVP_PKEY_free(sender);
    return 0;
}

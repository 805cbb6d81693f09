#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/create_superadmin.hpp"
#include "config/config.hpp"
#include "db/postgres.hpp"
#include "logger/logger.hpp"

int main(int argc, char** argv) {
    using namespace pos;
    // Request bodies and the like above this size get pages of their own, given back when freed;
    // glibc would otherwise raise the threshold after the first large free and keep them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // A few arenas shared by all I/O threads: memory a large request freed on one thread is then
    // found by the next one, wherever it runs, instead of each thread's arena keeping its own peak
    // (with one arena per thread, 64 concurrent 1 MiB bodies held 580 MiB; with four, 150 MiB).
    // Small allocations mostly stay in the per-thread caches anyway.
    mallopt(M_ARENA_MAX, 4);
    if (argc > 1) {
        std::vector<std::string_view> args(argv + 2, argv + argc);
        if (std::string_view(argv[1]) == "create-superadmin")
            return app::RunCreateSuperadmin(args, std::cin, std::cout, std::cerr);
        // A mistyped command must not start a server instead.
        std::cerr << "usage: pos-server                 serve (configuration infra/<ENV_MODE>.yaml)\n"
                     "       pos-server create-superadmin --email EMAIL --name NAME\n";
        return 2;
    }
    const config::Config& cfg = config::LoadConfig();
    logger::Setup(cfg.LogLevel(), cfg.LogFormat());
    for (const auto& key : cfg.unknown_keys)
        logger::NonContext().Warnf("unknown configuration key {} ignored: is it misspelt?", key);
    if (cfg.jwt.token.Secret.empty()) {
        // An empty HMAC key would let anyone mint valid tokens.
        logger::StdFatal("jwt.token.secret is empty: refusing to start without a token signing key");
    }

    auto db = db::NewPostgres(cfg.database);
    if (!db) logger::StdFatal(fmt::format("Failed to connect to database: {}", db.error().Message()));

    logger::NonContext().Info("helloworld");

    app::App application(*db);
    if (cfg.replica.Enabled()) application.SetReplica(db::NewReplicaPool(cfg.replica.database));
    if (auto r = application.Initialize(cfg); !r)
        logger::StdFatal(fmt::format("Failed to initialize application: {}", r.error().Message()));
    if (auto r = application.Start(cfg.server.ListenAddress); !r)
        logger::StdFatal(fmt::format("Failed to start server: {}", r.error().Message()));
    return 0;
}

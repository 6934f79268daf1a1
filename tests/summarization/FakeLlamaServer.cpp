// Stands in for llama-server where a test needs a process that misbehaves on purpose. It takes the
// real server's command line and acts as FAKE_LLAMA_MODE says:
//   healthy       answers /health with 200 (default)
//   never-healthy answers /health with 503
//   exit1         exits with status 1 at once
//   flaky         answers 200 once, then 500
//   quit-soon     becomes healthy, then exits by itself after a second
//   no-listen     runs until it is ended, but never binds its port
// As the real server, it lists its model under LLAMA_ARG_ALIAS at /v1/models, to LLAMA_API_KEY only.
// It writes its arguments, one per line, to FAKE_LLAMA_ARGS when set, its LLAMA_ARG_THREADS (empty
// when unset) to FAKE_LLAMA_THREADS when set, and "  loading model\n" to its standard error.
// FAKE_LLAMA_CHAT, when set, makes it answer chat completions without end:
//   endless       chunks of text, never "[DONE]"
//   huge-line     one "data: " line that never ends
//   blank-lines   nothing but line feeds
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const char* modeValue = std::getenv("FAKE_LLAMA_MODE");
    const std::string mode = modeValue ? modeValue : "healthy";
    if (const char* argsFile = std::getenv("FAKE_LLAMA_ARGS")) {
        std::ofstream out(argsFile);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
    if (const char* threadsFile = std::getenv("FAKE_LLAMA_THREADS")) {
        const char* threads = std::getenv("LLAMA_ARG_THREADS");
        std::ofstream(threadsFile) << (threads ? threads : "");
    }
    std::fputs("  loading model\n", stderr);
    std::fflush(stderr);
    if (mode == "exit1") return 1;
    if (mode == "no-listen") {
        while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--port") port = std::atoi(argv[i + 1]);

    httplib::Server server;  // SIGTERM ends the process, as it ends the real server
    // Binds as the real server does: a port whose last connections linger in TIME_WAIT is free.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    std::atomic<int> probes{0};
    server.Get("/health", [&](const httplib::Request&, httplib::Response& answer) {
        const int n = ++probes;
        if (mode == "never-healthy") answer.status = 503;
        else if (mode == "flaky") answer.status = n == 1 ? 200 : 500;
        else answer.status = 200;
        answer.set_content("{}", "application/json");
    });
    server.Get("/v1/models", [](const httplib::Request& request, httplib::Response& answer) {
        const char* key = std::getenv("LLAMA_API_KEY");
        const char* alias = std::getenv("LLAMA_ARG_ALIAS");
        if (key && request.get_header_value("Authorization") != std::string("Bearer ") + key) {
            answer.status = 401;
            return;
        }
        const std::string name = alias ? alias : "model.gguf";
        answer.set_content("{\"object\":\"list\",\"data\":[{\"id\":\"" + name + "\",\"aliases\":[\"" + name + "\"]}]}",
                           "application/json");
    });
    const char* chatValue = std::getenv("FAKE_LLAMA_CHAT");
    const std::string chat = chatValue ? chatValue : "";
    if (!chat.empty()) {
        server.Post("/v1/chat/completions", [chat](const httplib::Request&, httplib::Response& answer) {
            std::string piece;
            if (chat == "huge-line") piece = std::string(64 * 1024, 'x');
            else if (chat == "blank-lines") piece = std::string(64 * 1024, '\n');
            else for (int i = 0; i < 256; ++i) piece += "data: {\"choices\":[{\"delta\":{\"content\":\"more \"}}]}\n\n";
            auto first = std::make_shared<bool>(chat == "huge-line");
            answer.set_chunked_content_provider("text/event-stream", [piece, first](std::size_t, httplib::DataSink& sink) {
                if (*first) {
                    *first = false;
                    return sink.write("data: ", 6);
                }
                return sink.write(piece.data(), piece.size());
            });
        });
    }
    if (mode == "quit-soon") {
        std::thread([&server] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            server.stop();
        }).detach();
    }
    if (!server.listen("127.0.0.1", port)) return 2;
    return 0;
}

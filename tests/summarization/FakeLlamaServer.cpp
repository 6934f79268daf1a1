// Stands in for llama-server where a test needs a process that misbehaves on purpose. It takes the
// real server's command line and acts as FAKE_LLAMA_MODE says:
//   healthy       answers /health with 200 (default)
//   never-healthy answers /health with 503
//   exit1         exits with status 1 at once
//   segv          dies of SIGSEGV at once (no core file)
//   flaky         answers 200 once, then 500
//   quit-soon     becomes healthy, then exits by itself after a second
//   no-listen     runs until it is ended, but never binds its socket
// As the real server, it lists its model under LLAMA_ARG_ALIAS at /v1/models, to LLAMA_API_KEY only.
// It listens on the UNIX socket its --host names (the real server's reading of a host ending in
// ".sock"), and on nothing else. It writes its arguments, one per line, to FAKE_LLAMA_ARGS when set, its LLAMA_ARG_THREADS (empty
// when unset) to FAKE_LLAMA_THREADS when set, and "  loading model\n" to its standard error.
// FAKE_LLAMA_CHAT, when set, makes it answer chat completions without end:
//   endless       chunks of text, never "[DONE]"
//   huge-line     one "data: " line that never ends
//   blank-lines   nothing but line feeds
//   hand-over     one piece of text; then, before the answer ends, the server dies (SIGKILL) and
//                 a process it forked keeps its socket: it ends the answer once the server is
//                 gone, then accepts every later connection on the socket and notes it in the
//                 file FAKE_LLAMA_IMPOSTOR (its pid on the first line, a line per connection).
#include "UnixHttpServer.h"

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
    if (mode == "segv") {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (mode == "no-listen") {
        while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    std::string host;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--host") host = argv[i + 1];
    if (!host.ends_with(".sock")) return 2;

    const char* chatValue = std::getenv("FAKE_LLAMA_CHAT");
    const std::string chat = chatValue ? chatValue : "";
    std::atomic<int> probes{0};
    UnixHttpServer* listening = nullptr;
    // What sits at the socket once the server has died: the same listening socket, in another
    // process.
    const auto handOver = [&](UnixHttpServer::Answer& answer) {
        const pid_t server = ::getpid();
        if (::fork() != 0) ::raise(SIGKILL);
        const char* log = std::getenv("FAKE_LLAMA_IMPOSTOR");
        std::ofstream(log ? log : "/dev/null") << ::getpid() << '\n';
        while (::getppid() == server) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answer.chunk("data: [DONE]\n\n");
        answer.finishChunks();
        answer.close();
        // Gone by itself after a while, should the test not end it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            pollfd waiting{listening->listeningDescriptor(), POLLIN, 0};
            if (::poll(&waiting, 1, 1'000) <= 0) continue;
            const int fd = ::accept(listening->listeningDescriptor(), nullptr, nullptr);
            if (fd < 0) continue;
            std::ofstream(log ? log : "/dev/null", std::ios::app) << "connection\n";
            ::close(fd);
        }
        std::_Exit(0);
    };
    auto handle = [&](const UnixHttpServer::Request& request, UnixHttpServer::Answer& answer) {
        if (request.path == "/health") {
            const int n = ++probes;
            int status = 200;
            if (mode == "never-healthy") status = 503;
            else if (mode == "flaky") status = n == 1 ? 200 : 500;
            answer.send(status, "application/json", "{}");
        } else if (request.path == "/v1/models") {
            const char* key = std::getenv("LLAMA_API_KEY");
            const char* alias = std::getenv("LLAMA_ARG_ALIAS");
            if (key && request.header("authorization") != std::string("Bearer ") + key) {
                answer.send(401, "application/json", "{}");
                return;
            }
            const std::string name = alias ? alias : "model.gguf";
            answer.send(200, "application/json",
                        "{\"object\":\"list\",\"data\":[{\"id\":\"" + name + "\",\"aliases\":[\"" + name + "\"]}]}");
        } else if (request.path == "/v1/chat/completions" && chat == "hand-over") {
            if (answer.head(200, "text/event-stream", {{"Transfer-Encoding", "chunked"}})
                && answer.chunk("data: {\"choices\":[{\"delta\":{\"content\":\"eins\"}}]}\n\n"))
                handOver(answer);
        } else if (request.path == "/v1/chat/completions" && !chat.empty()) {
            std::string piece;
            if (chat == "huge-line") piece = std::string(64 * 1024, 'x');
            else if (chat == "blank-lines") piece = std::string(64 * 1024, '\n');
            else for (int i = 0; i < 256; ++i) piece += "data: {\"choices\":[{\"delta\":{\"content\":\"more \"}}]}\n\n";
            if (!answer.head(200, "text/event-stream", {{"Transfer-Encoding", "chunked"}})) return;
            if (chat == "huge-line" && !answer.chunk("data: ")) return;
            while (answer.chunk(piece)) {}
        } else {
            answer.send(404, "text/plain", "");
        }
    };
    try {
        UnixHttpServer server(host, handle);  // SIGTERM ends the process, as it ends the real server
        listening = &server;
        if (mode == "quit-soon") {
            std::thread([&server] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                server.stop();
            }).detach();
        }
        server.run();
    } catch (const std::exception&) {
        return 2;
    }
    return 0;
}

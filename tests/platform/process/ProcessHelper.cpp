// A process of its own for the runner's tests, killed with SIGKILL by them:
//   process-helper run PROGRAM [ARGUMENT…]    runs PROGRAM through the process runner, to its end
//   process-helper scratch ROOT READY          makes its scratch folder under ROOT with one of our
//                                              temporary files in it, writes its pid to READY, and
//                                              waits to be killed
//   process-helper scratch-exit ROOT CONTENT   makes its scratch folder under ROOT, with one of our
//                                              temporary files in it when CONTENT is "file", and
//                                              ends normally
//   process-helper beside FILE PROGRAM          starts the child spawner as the application does,
//                                              then holds FILE open as the application holds its
//                                              lock, says "opened", and once a line comes on its
//                                              input runs PROGRAM through the process runner and
//                                              says "ran <status>"
#include "platform/process/ChildSpawner.h"
#include "platform/process/ProcessRunner.h"
#include "platform/process/ScratchFolder.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
        const std::vector<std::string> arguments(argv + 3, argv + argc);
        return ProcessRunner::run(argv[2], arguments) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "scratch") == 0) {
        const auto folder = ScratchFolder::ofThisProcess(argv[2]);
        if (!folder) return 1;
        std::ofstream(*folder / "parlanscribe-converted.wav") << "RIFF";
        std::ofstream(std::string(argv[3]) + ".part") << ::getpid() << "\n";
        std::rename((std::string(argv[3]) + ".part").c_str(), argv[3]);
        for (;;) ::pause();
    }
    if (argc == 4 && std::strcmp(argv[1], "scratch-exit") == 0) {
        const auto folder = ScratchFolder::ofThisProcess(argv[2]);
        if (!folder) return 1;
        if (std::strcmp(argv[3], "file") == 0) std::ofstream(*folder / "parlanscribe-converted.wav") << "RIFF";
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "beside") == 0) {
        ChildSpawner::start();
        const int held = ::open(argv[2], O_RDWR | O_CLOEXEC);
        std::cout << (held >= 0 ? "opened" : "not opened") << std::endl;
        std::string go;
        std::getline(std::cin, go);
        const auto ran = ProcessRunner::run(argv[3], {});
        std::cout << "ran " << (ran ? ran->status : -1) << std::endl;
        // Its own close of the file waits for the share: the test answers it.
        std::_Exit(0);
    }
    return 2;
}

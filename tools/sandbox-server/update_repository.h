// The update repository the sandbox also serves: the version file and the packages at the repository's
// fixed paths, under the production folder "/korvessaLocal" and the sandbox folder "/korvessaLocalSandbox".
//
// A file comes from what a test stored with PUT on the same path (kept in memory with the store's files),
// else from the repository folder given at start (`--repositorio DIR`, holding "korvessaLocal/versao.json"
// and so on); otherwise the answer is 404. Requests are logged and take scripted faults like any other.
#pragma once

#include <string>

namespace kv::sandbox {

class SandboxServer;
class Store;

void RegisterUpdateRepository(SandboxServer& server, Store& store);
// The folder the repository's files are read from ("" for none).
void SetRepositoryFolder(const std::string& folder);

}  // namespace kv::sandbox

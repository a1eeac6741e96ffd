// Backups of a file (the database) into a backup folder: a dated copy named after the logged user,
// uploaded to the server's temporary storage, keeping the three newest copies of that user and file.
//
// Invariants:
// - A copy is named DDMMYYHHMMSS_<e-mail>_<file name> (without the e-mail part when no user is open),
//   created with mode 0600; an existing copy of the same name is never overwritten.
// - Pruning only ever removes older copies of the same user and file, ordered by the time in their
//   names (a day-first stamp does not sort by age as text), never the copy just made.
// - The open database is never copied as a file being written: it is frozen for the copy
//   (ALTER DATABASE BEGIN BACKUP; writes go to its delta file meanwhile), copied, released
//   (END BACKUP, on every way out) and the copy fixed up (nbackup -F) so it opens alone.
// - Errors of the copy and of the upload reach the caller; pruning follows a successful upload. A
//   failed upload raises EEnvioBackup naming the local copy, which stays.
#pragma once

#include <QDateTime>
#include <functional>
#include <stdexcept>
#include <string>

namespace kv::core {

// Uploads a copy to the server's temporary storage; raises when it could not. Installed by the
// layer that talks to the server; without one the copy stays local.
// The upload failed; the local copy `Copia` was made and stays.
class EEnvioBackup : public std::runtime_error {
 public:
  EEnvioBackup(std::string copia, const std::string& causa) : std::runtime_error(causa), Copia(std::move(copia)) {}
  std::string Copia;
};

using TEnviarBackup = std::function<void(const std::string& arquivo)>;
void DefinirEnvioBackup(TEnviarBackup enviar);

// Copies the database the data module has open (`origem`) into `destino` by the engine's own safe
// method (see the invariants). Raises with nothing left at `destino` when it cannot.
void CopiarBancoEmUso(const std::string& origem, const std::string& destino);

std::string NomeCopiaBackup(const std::string& arquivo, const QDateTime& quando, const std::string& email);

// Copies `arquivo` into `pastaBackup` (created when missing), uploads the copy, prunes; returns the
// copy's path.
std::string EfetuarBackupArquivo(const std::string& arquivo, const std::string& pastaBackup);

}  // namespace kv::core

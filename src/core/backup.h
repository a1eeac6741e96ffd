// Backups of a file (the database) into a backup folder: a dated copy named after the logged user,
// uploaded to the server's temporary storage, keeping the three newest copies of that user and file.
//
// Invariants:
// - A copy is named DDMMYYHHMMSS_<e-mail>_<file name> (without the e-mail part when no user is open),
//   created with mode 0600; an existing copy of the same name is never overwritten.
// - A file under a copy's name is a whole copy that opens alone: the copy is written under a
//   temporary name (<copy>.parcial), made ready and flushed, and only then renamed; a stop at any
//   moment leaves at most a temporary file, which the next copy into that folder removes.
// - Pruning only ever removes older copies of the same user and file, ordered by the time in their
//   names (a day-first stamp does not sort by age as text), never the copy just made.
// - The open database is never copied as a file being written: it is frozen for the copy
//   (ALTER DATABASE BEGIN BACKUP; writes go to its delta file meanwhile), copied, released
//   (END BACKUP, on every way out) and the copy fixed up (nbackup -F) so it opens alone.
// - One copy of the open database runs at a time in the program. A frozen state that no running copy
//   holds (the program was stopped during a copy) is ended at the next opening of the database and
//   before the next copy: the database never stays frozen with its delta file growing.
// - Errors reach the caller as EBackup, in Portuguese; the engine's and the tools' own texts go to
//   the log. Pruning follows a successful upload. A failed upload raises EEnvioBackup naming the local
//   copy, which stays.
#pragma once

#include <QDateTime>
#include <functional>
#include <stdexcept>
#include <string>

namespace kv::core {

// The copy could not be made; what() is the operator's text, the cause is in the log.
class EBackup : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The upload failed; the local copy `Copia` was made and stays. what() is the operator's text.
class EEnvioBackup : public std::runtime_error {
 public:
  EEnvioBackup(std::string copia, const std::string& causa) : std::runtime_error(causa), Copia(std::move(copia)) {}
  std::string Copia;
};

// Uploads a copy to the server's temporary storage; raises when it could not. Installed by the
// layer that talks to the server; without one the copy stays local.
using TEnviarBackup = std::function<void(const std::string& arquivo)>;
void DefinirEnvioBackup(TEnviarBackup enviar);

// Copies the database the data module has open (`origem`) into `destino` by the engine's own safe
// method (see the invariants). Raises EBackup with nothing left at `destino` when it cannot.
void CopiarBancoEmUso(const std::string& origem, const std::string& destino);

// Ends the frozen state of the database `dm` has open when no copy of this program holds
// it (left by a program stopped during a copy): the delta file is merged back and removed. Answers
// whether there was one to end. Called by the data module's opening; cheap when there is none.
// Raises EBackup when the state could not be ended.
class TDM;
bool EncerrarBackupInterrompido(TDM& dm);

// Entering and leaving the frozen state moves the engine's page change number (SCN) on. Pages changed
// around it (writes going on during the copy, and above all a stop right after the release, before
// the pages rewritten under the new number reach the file) can be left with an older number than the
// engine's SCN inventory records for them: every later validation, and every later copy of the file,
// reports them as page warnings, until a validation puts them right. So the copy is validated before
// it takes its name, and a copy of the open database marks the database file (<file> +
// kSufixoMarcaCopia) from before it freezes it; the next opening finds the mark and validates the file
// before anything attaches (the live file cannot be validated while this program has it open). The
// mark goes once that validation has run.
inline constexpr const char* kSufixoMarcaCopia = ".copia";
// A file that is created anew has nothing to validate.
void RemoverMarcaCopia(const std::string& banco);
// At the opening, before the first connection: validates the file when a copy marked it. Answers a
// line for the log ("" when there was no mark). Never raises; a validation that could not run keeps
// the mark for the next opening.
std::string ValidarAposCopia(const std::string& banco);

// The suffix of a copy still being written.
inline constexpr const char* kSufixoCopiaParcial = ".parcial";

std::string NomeCopiaBackup(const std::string& arquivo, const QDateTime& quando, const std::string& email);

// Copies `arquivo` into `pastaBackup` (created when missing), uploads the copy, prunes; returns the
// copy's path.
std::string EfetuarBackupArquivo(const std::string& arquivo, const std::string& pastaBackup);

// Test seam: called at each step of a copy of the open database: "congelado" (frozen), "copiando"
// (part of the file written), "copiado", "liberado" (released), "preparado" (fixed up, not yet
// renamed), "renomeado" (the copy in place, before the upload).
std::function<void(const char* etapa)>& EtapaBackup();

}  // namespace kv::core

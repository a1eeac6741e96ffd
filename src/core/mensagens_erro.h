// The operator's words for failures: the one place that turns database errors and transfer errors
// into Portuguese messages. The raw cause (the engine's or libcurl's own text, the statement) goes to
// the exception log, never to the screen.
//
// Invariants:
// - Every engine error reaches the operator as one of a few Portuguese texts, chosen by its codes:
//   a value too large for its column, a lock conflict with another terminal, a lost connection, a
//   duplicate key, a record in use, or a general database failure.
// - Errors raised by the database layer itself (no engine code) and the program's own exceptions
//   already speak Portuguese and pass through unchanged.
// - Library exceptions that carry English texts (containers, JSON, files, memory) become a general
//   Portuguese text.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "core/db/db_error.h"
#include "core/transferencias.h"

namespace kv::core {

enum class TFalhaBanco {
  Estouro,         // a quantity, price or total beyond what the column or the calculation holds
  TextoLongo,      // a text longer than its column
  Conflito,        // the row is being changed by another transaction (terminal, synchronisation)
  ConexaoPerdida,  // the connection to the database broke
  Duplicado,       // a unique key already taken
  EmUso,           // a reference to the row from another table
  Outra,           // any other engine failure
  DaCamada,        // raised by the layer itself, already in Portuguese
};

TFalhaBanco ClassificarFalhaBanco(const db::DbError& e);
std::string MensagemFalhaBanco(TFalhaBanco falha);
// The operator's text of `e` (the layer's own text for DaCamada).
std::string MensagemFalhaBanco(const db::DbError& e);

// A transfer that ended without an answer: what() is the Portuguese text, Causa() the raw one.
class TErroTransferencia : public std::runtime_error {
 public:
  TErroTransferencia(TFalhaTransferencia falha, std::string causa)
      : std::runtime_error(MensagemFalhaTransferencia(falha)), FFalha(falha), FCausa(std::move(causa)) {}
  TFalhaTransferencia Falha() const { return FFalha; }
  const std::string& Causa() const { return FCausa; }

 private:
  TFalhaTransferencia FFalha;
  std::string FCausa;
};

// The operator's text for any exception.
std::string MensagemOperador(const std::exception& e);
// The raw cause, for the log: the exception's own text, with the engine codes and the statement of a
// database error, or libcurl's text of a transfer error.
std::string CausaTecnica(const std::exception& e);

// Logs the raw cause (under `funcao` and `frame`) and returns the operator's text, after `contexto`
// and a line break when `contexto` is not empty ("Não foi possível salvar a venda.\r\n...").
std::string TratarFalha(const std::exception& e, const std::string& funcao, const std::string& frame,
                        const std::string& contexto = {});

}  // namespace kv::core

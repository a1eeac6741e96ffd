// The "Financeiro" tab's rules: the company's default cash account, the card machine (POS) its
// integrated card charges use, the acquirer-to-account links of the TEF charges, and the TEF
// client's test, administrative panel and configuration folder.
//
// Invariants:
// - The card switches, a new acquirer link and a removed one are stored at once, each in one
//   transaction; the company's state in memory follows only a committed write. A link that exists is
//   changed in memory and stored by the next save.
// - A card machine whose sign-in fails is switched off again (config and company data): no machine
//   is left chosen that cannot charge.
// - The TEF folder is deleted only after the client stopped, and never while the card-charge journal
//   inside it holds a charge still to be recorded.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace kv::backoffice {

struct TContaCaixa {
  std::string Idpk, Descricao;
  bool Padrao = false;
};

struct TMaquininhaPos {
  std::string Idpk, Descricao, Email, Senha, ContaIdpk;
  int Status = 0;  // 2 active on the web back office, 1 inactive
  bool Ativa = false;
};

struct TContaFinanceira {
  std::string Idpk, Descricao;
};

struct TAdquirenteConta {
  std::string Nome, ContaIdpk, ContaDescricao;
};

// A toast to show: text, kind, seconds (empty text: nothing to show).
struct TAvisoConfiguracao {
  QString Texto, Tipo;
  int Segundos = 3;
  QString Posicao = QStringLiteral("TopCentro");
};

// The company's cash accounts (fco_tipo 'C'), the default one marked.
std::vector<TContaCaixa> ListarContasCaixa(const std::string& empresaIdpk);
// Makes the account the default (ligar) or clears the default; raises the database's error.
void AtivarContaCaixa(const std::string& empresaIdpk, const std::string& contaIdpk, bool ligar);

std::vector<TMaquininhaPos> ListarMaquininhasPos(const std::string& empresaIdpk);
// Switching a machine on, in its three steps: the choice stored and the company's machine data filled
// (main thread; raises the database's error, and nothing further runs); the sign-in (worker); when it
// is refused, the choice undone (main thread), answering the toast to show.
void EscolherMaquininhaPos(const std::string& empresaIdpk, const TMaquininhaPos& maquina);
bool AutenticarMaquininhaPos();
TAvisoConfiguracao AvisoMaquininhaAtivada();
TAvisoConfiguracao DesfazerMaquininhaPos(const std::string& empresaIdpk);
// The three steps in a row (one thread).
TAvisoConfiguracao AtivarMaquininhaPos(const std::string& empresaIdpk, const TMaquininhaPos& maquina);
// No machine chosen (config and company data).
void DesativarMaquininhaPos(const std::string& empresaIdpk);

// The company's bank accounts (fco_tipo 'B') by description.
std::vector<TContaFinanceira> ListarContasFinanceirasTef(const std::string& empresaIdpk);
std::vector<TAdquirenteConta> ListarAdquirentes();
// Links the acquirer to the account: a new link is added and stored at once; an existing one is
// changed in memory only (stored by the next save).
void AdicionarAtualizarAdquirente(const std::string& nome, const std::string& contaIdpk,
                                  const std::string& dispositivoIdpk);
void ExcluirAdquirente(const std::string& nome);

// "Testar TEF": starts the client and runs the communication test (worker).
TAvisoConfiguracao TestarTef();
// "Painel administrativo (Instalação)": the payment library's administrative menus (worker).
TAvisoConfiguracao AbrirAdministrativoTef(const std::function<void(const QString&)>& mensagem = {});
// "Excluir configurações do TEF": stops the client, then deletes the folder `pasta` (worker). Refused
// while the card-charge journal (`pastaDiario`, empty: `pasta`/cobrancas) holds charges to record.
TAvisoConfiguracao ExcluirConfiguracoesTef(const std::string& pasta, const std::string& pastaDiario = {});

}  // namespace kv::backoffice

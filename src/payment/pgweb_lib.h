// The C interface of the PayGo Web payment library as the program calls it: the capture-request record
// exchanged with PW_iExecTransac and the signatures of the entry points. The simulator in
// tools/tef-sim exports the same entry points.
//
// Invariants:
// - PW_GetData is exactly 12,500 bytes with the field offsets below (checked at compile time); the
//   library fills an array of them.
// - Texts cross the interface as zero-terminated Windows-1252 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
// One-byte packing leaves no padding, so inserting or resizing a member shifts everything after it
// and breaks the exchange with the library. The 32-bit members already fall on multiples of four;
// what packing changes is the record's alignment, which drops to 1, so copy those members out
// instead of keeping uint32_t pointers to them.
struct PW_GetData {
  uint16_t wIdentificador;
  uint8_t bTipoDeDado;
  char szPrompt[84];
  // A byte can hold up to 255 but the menu arrays have 40 rows, so a loop over the options must
  // also stop at 40.
  uint8_t bNumOpcoesMenu;
  // Each row holds 40 characters and the terminator; row 2 starts at 88 + 2 * 41 = 170.
  char vszTextoMenu[40][41];
  char vszValorMenu[40][256];
  char szMascaraDeCaptura[41];
  uint8_t bTiposEntradaPermitidos;
  uint8_t bTamanhoMinimo;
  uint8_t bTamanhoMaximo;
  uint32_t ulValorMinimo;
  uint32_t ulValorMaximo;
  uint8_t bOcultarDadosDigitados;
  uint8_t bValidacaoDado;
  uint8_t bAceitaNulo;
  char szValorInicial[41];
  uint8_t bTeclasDeAtalho;
  char szMsgValidacao[84];
  char szMsgConfirmacao[84];
  char szMsgDadoMaior[84];
  char szMsgDadoMenor[84];
  uint8_t bCapturarDataVencCartao;
  // These two bytes carry the offset from 12402 to 12404, where ulTipoEntradaCartao has to start.
  uint8_t bReservado1[2];
  uint32_t ulTipoEntradaCartao;
  uint8_t bItemInicial;
  uint8_t bNumeroCapturas;
  char szMsgPrevia[84];
  uint8_t bTipoEntradaCodigoBarras;
  uint8_t bOmiteMsgAlerta;
  uint8_t bIniciaPelaEsquerda;
  uint8_t bNotificarCancelamento;
  uint8_t bAlinhaPelaDireita;
  uint8_t bReservado2;
};
#pragma pack(pop)

typedef int16_t (*TPW_iInit)(const char* pszWorkingDir);
// The code is signed here but unsigned in PW_iAddParam: 40000 passed to this call arrives as
// -25536, with the same 16 bits.
typedef int16_t (*TPW_iGetResult)(int16_t iInfo, char* pszData, uint32_t ulDataSize);
typedef int16_t (*TPW_iNewTransac)(uint8_t bOper);
typedef int16_t (*TPW_iAddParam)(uint16_t wParam, const char* pszValue);
// The array parameter is just a pointer, so the record count travels only through piNumParam.
typedef int16_t (*TPW_iExecTransac)(PW_GetData vstGetData[], int16_t* piNumParam);
typedef int16_t (*TPW_iConfirmation)(uint32_t ulResult, const char* pszReqNum, const char* pszLocRef,
                                     const char* pszExtRef, const char* pszVirtMerch, const char* pszAuthSyst);
// One signature serves several argumentless entry points, among them PW_iIdleProc, PW_iPPAbort and
// PW_End.
typedef int16_t (*TPW_iSemArgumentos)(void);
typedef int16_t (*TPW_iPPEventLoop)(char* pszDisplay, uint32_t ulDisplaySize);
typedef int16_t (*TPW_iPPIndice)(uint16_t uiIndex);
typedef int16_t (*TPW_iPPDisplay)(const char* pszMsg);
// Unlike PW_iPPEventLoop, this call receives no buffer size, so pszData must have room for the
// longest answer bMaxLen allows and its terminator.
typedef int16_t (*TPW_iPPGetUserData)(uint16_t uiMessageId, uint8_t bMinLen, uint8_t bMaxLen, int16_t iToutSec,
                                      char* pszData);
typedef int16_t (*TPW_iPPCommTest)(char* pszDisplay, uint32_t ulDisplaySize, uint8_t* pbPresent);
typedef int16_t (*TPW_iPPSetIdleImage)(const char* pszMsg, const char* pszImageName);
typedef int16_t (*TPW_iSetEnvironment)(int16_t iEnvironment);
}

static_assert(sizeof(PW_GetData) == 12500);
static_assert(offsetof(PW_GetData, bTipoDeDado) == 2);
static_assert(offsetof(PW_GetData, szPrompt) == 3);
static_assert(offsetof(PW_GetData, bNumOpcoesMenu) == 87);
static_assert(offsetof(PW_GetData, vszTextoMenu) == 88);
static_assert(offsetof(PW_GetData, vszValorMenu) == 1728);
// 1728 + 40 * 256 = 11968, the end of the menu values.
static_assert(offsetof(PW_GetData, szMascaraDeCaptura) == 11968);
static_assert(offsetof(PW_GetData, bTiposEntradaPermitidos) == 12009);
static_assert(offsetof(PW_GetData, ulValorMinimo) == 12012);
static_assert(offsetof(PW_GetData, ulValorMaximo) == 12016);
static_assert(offsetof(PW_GetData, bOcultarDadosDigitados) == 12020);
static_assert(offsetof(PW_GetData, szValorInicial) == 12023);
static_assert(offsetof(PW_GetData, bTeclasDeAtalho) == 12064);
static_assert(offsetof(PW_GetData, szMsgValidacao) == 12065);
static_assert(offsetof(PW_GetData, szMsgConfirmacao) == 12149);
static_assert(offsetof(PW_GetData, szMsgDadoMaior) == 12233);
static_assert(offsetof(PW_GetData, szMsgDadoMenor) == 12317);
static_assert(offsetof(PW_GetData, bCapturarDataVencCartao) == 12401);
static_assert(offsetof(PW_GetData, ulTipoEntradaCartao) == 12404);
static_assert(offsetof(PW_GetData, bItemInicial) == 12408);
static_assert(offsetof(PW_GetData, bNumeroCapturas) == 12409);
static_assert(offsetof(PW_GetData, szMsgPrevia) == 12410);
static_assert(offsetof(PW_GetData, bTipoEntradaCodigoBarras) == 12494);
static_assert(offsetof(PW_GetData, bOmiteMsgAlerta) == 12495);
// Two one-byte members start here, at 12498 and 12499, which closes the record at 12500.
static_assert(offsetof(PW_GetData, bAlinhaPelaDireita) == 12498);

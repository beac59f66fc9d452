/* A card device library for tests: the entry points of the identity card,
 * DDS and RFID reader libraries, scripted through environment variables that
 * are read on every call, so a test changes the device between reads.
 *
 *   SIM_CARD_LOG          file to which every call is appended as one line
 *   SIM_TERMB_INIT/AUTH/READ        results of InitComm/Authenticate/Read_Content (default 1)
 *   SIM_TERMB_NAME/SEX/BIRTHDAY/ADDRESS/IDCODE   raw bytes handed back
 *   SIM_TERMB_PHOTO, SIM_TERMB_PHOTO_TO          Read_Content copies the first file to the second
 *   SIM_DDS_INIT/REQUEST  results of InitReader/RequestCard (default 1)
 *   SIM_VTS_OPEN/READ     results of OpenConnect/ReadCardID (default 0)
 *   SIM_DDS_CARDNO, SIM_VTS_CARDNO   the card number, unsigned decimal
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void logCall(const char* fmt, long a, long b, long c, int args)
{
    const char* path = getenv("SIM_CARD_LOG");
    if (!path || !*path)
        return;
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fputs(fmt, f);
    if (args == 1)
        fprintf(f, "(%ld)", a);
    else if (args == 2)
        fprintf(f, "(%ld,%ld)", a, b);
    else if (args == 3)
        fprintf(f, "(%ld,%ld,%ld)", a, b, c);
    fputc('\n', f);
    fclose(f);
}

static int envInt(const char* name, int def)
{
    const char* v = getenv(name);
    return v && *v ? atoi(v) : def;
}

static int32_t envCard(const char* name)
{
    const char* v = getenv(name);
    return v && *v ? (int32_t)(uint32_t)strtoul(v, NULL, 10) : 0;
}

static int envText(const char* fn, const char* name, char* buffer, int size)
{
    logCall(fn, size, 0, 0, 1);
    const char* v = getenv(name);
    if (!v)
        v = "";
    if (size <= 0)
        return 0;
    strncpy(buffer, v, (size_t)size);
    return 1;
}

/* --- identity card (termb) --- */
EXPORT int CloseComm(void) { logCall("CloseComm", 0, 0, 0, 0); return 1; }
EXPORT int InitComm(int port) { logCall("InitComm", port, 0, 0, 1); return envInt("SIM_TERMB_INIT", 1); }
EXPORT int Authenticate(void) { logCall("Authenticate", 0, 0, 0, 0); return envInt("SIM_TERMB_AUTH", 1); }
EXPORT int Read_Content(int active)
{
    logCall("Read_Content", active, 0, 0, 1);
    int result = envInt("SIM_TERMB_READ", 1);
    const char* from = getenv("SIM_TERMB_PHOTO");
    const char* to = getenv("SIM_TERMB_PHOTO_TO");
    if (result == 1 && from && to && *from && *to) {
        FILE* in = fopen(from, "rb");
        FILE* out = in ? fopen(to, "wb") : NULL;
        char chunk[4096];
        size_t n;
        while (in && out && (n = fread(chunk, 1, sizeof chunk, in)) > 0)
            fwrite(chunk, 1, n, out);
        if (in)
            fclose(in);
        if (out)
            fclose(out);
    }
    return result;
}
EXPORT int GetPeopleName(char* b, int size) { return envText("GetPeopleName", "SIM_TERMB_NAME", b, size); }
EXPORT int GetPeopleSex(char* b, int size) { return envText("GetPeopleSex", "SIM_TERMB_SEX", b, size); }
EXPORT int GetPeopleBirthday(char* b, int size) { return envText("GetPeopleBirthday", "SIM_TERMB_BIRTHDAY", b, size); }
EXPORT int GetPeopleAddress(char* b, int size) { return envText("GetPeopleAddress", "SIM_TERMB_ADDRESS", b, size); }
EXPORT int GetPeopleIDCode(char* b, int size) { return envText("GetPeopleIDCode", "SIM_TERMB_IDCODE", b, size); }
EXPORT int GetPeopleNation(char* b, int size) { return envText("GetPeopleNation", "SIM_TERMB_NATION", b, size); }

/* --- DDS IC card reader --- */
EXPORT int CloseReader(void) { logCall("CloseReader", 0, 0, 0, 0); return 1; }
EXPORT int InitReader(int port, int baud, int timeout)
{
    logCall("InitReader", port, baud, timeout, 3);
    return envInt("SIM_DDS_INIT", 1);
}
EXPORT int RequestCard(int32_t* number)
{
    logCall("RequestCard", 0, 0, 0, 0);
    int result = envInt("SIM_DDS_REQUEST", 1);
    if (result > 0)
        *number = envCard("SIM_DDS_CARDNO");
    return result;
}
EXPORT int SetCtrlBit(int bit, int ms) { logCall("SetCtrlBit", bit, ms, 0, 2); return 1; }

/* --- VTS RFID card reader --- */
EXPORT int CloseConnect(void) { logCall("CloseConnect", 0, 0, 0, 0); return 0; }
EXPORT int OpenConnect(int port, int baud) { logCall("OpenConnect", port, baud, 0, 2); return envInt("SIM_VTS_OPEN", 0); }
EXPORT int ReadCardID(int32_t* number)
{
    logCall("ReadCardID", 0, 0, 0, 0);
    int result = envInt("SIM_VTS_READ", 0);
    if (result == 0)
        *number = envCard("SIM_VTS_CARDNO");
    return result;
}
EXPORT int ReaderBeep(int times) { logCall("ReaderBeep", times, 0, 0, 1); return 0; }

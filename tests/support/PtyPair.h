#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// A pseudo-terminal pair for tests that play the chip themselves: the code under test opens
// slavePath() through QSerialPort, the test reads and writes the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    void write(const QByteArray& data);
    // What the other side wrote, waiting at most `timeout` for the first byte.
    QByteArray read(std::chrono::milliseconds timeout);
    // Collects until `size` bytes arrived or `timeout` passed.
    QByteArray readExactly(int size, std::chrono::milliseconds timeout);
    // Closes the master: the port vanishes for whoever holds the slave.
    void closeMaster();

private:
    int m_master = -1;
    QString m_slavePath;
};

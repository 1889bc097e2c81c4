#pragma once
// A small dense matrix of doubles with in-place operations, for the
// least-squares transform fit. Operations that can fail return a status code.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lmsx {

class Matrix {
public:
    enum Status : int {
        MATRIX_OK = 0,
        MATRIX_CAPACITY_EXCEEDED = 1,  // dimensions need more elements than the capacity
        MATRIX_DIMENSION_MISMATCH = 2, // operands' dimensions do not fit the operation
        MATRIX_SELF_OPERAND = 4,       // a matrix used as both source and target
        MATRIX_NOT_SQUARE = 5,
        MATRIX_SINGULAR = 6,           // determinant strictly between -1e-9 and 1e-9
        MATRIX_ZERO_SUBMATRIX = 7,     // determinant met an all-zero submatrix of size 0 or >= 3
    };

    // rows x columns elements, all set to value; the capacity is fixed at
    // rows x columns (negative dimensions count as 0).
    Matrix(int32_t rows, int32_t columns, double value);
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    int setAll(double value);
    // redimension, then copies rows x columns values in row-major order.
    int setAll(const double* values, int32_t rows, int32_t columns);
    // New dimensions over the same storage (values keep their buffer positions).
    int redimension(int32_t rows, int32_t columns);
    // Same dimensions and no element differing by more than tolerance.
    bool equals(const Matrix& other, double tolerance) const;
    int copy(const Matrix& other);
    int copyTranspose(const Matrix& other);
    int transpose();
    int invert();
    // Leaves the elements unchanged.
    int computeDeterminant(double& determinant);
    int toAdjugate();
    int toCofactorMatrix();
    int operator+=(double value);
    int operator*=(double value);
    int operator+=(const Matrix& other);
    int operator-=(const Matrix& other);
    // Every element with "%+08f  ", ";\n" after each row, then "\n".
    void printSummary() const;

    int32_t getRows() const { return rows_; }
    int32_t getColumns() const { return columns_; }
    int32_t getCapacity() const { return capacity_; }
    // Element (r, c), counting from 0; the caller keeps r and c in range.
    double& at(int32_t r, int32_t c) { return data_[static_cast<size_t>(r) * columns_ + c]; }
    double at(int32_t r, int32_t c) const { return data_[static_cast<size_t>(r) * columns_ + c]; }

private:
    int computeScratchDeterminant(int32_t n, double& determinant);

    std::vector<double> data_;
    std::vector<double> scratch_;
    int32_t capacity_;
    int32_t rows_;
    int32_t columns_;
};

// C = A * B, sums in double in increasing k. C must be a third matrix (4 otherwise).
int multiply(const Matrix& a, const Matrix& b, Matrix& c);
// C(i, j) = A(i, j) * B(i, j); C may be A or B.
int arrayMultiply(const Matrix& a, const Matrix& b, Matrix& c);
double matrixAbs(double value);

}  // namespace lmsx

# The fit of third_column_test.cpp worked out in R: competitive inhibition
# scaled by an enzyme-amount factor E read as the third column,
# v = Vmax*S/(Km*(1 + I/Ki) + S) * E, on rows made from Km = 2, Vmax = 10,
# Ki = 3 with a small fixed disturbance, rounded to four decimals as the
# test's table holds them. nls's estimates, standard errors and residual
# sum of squares.
# Run: Rscript tests/batch/third_column_reference.R
S <- rep(c(0.5, 1, 2, 4, 8, 16), times = 3)
I <- rep(c(0, 2, 6), each = 6)
E <- rep(c(1, 0.5, 2), times = 6)
y <- round(10 * S / (2 * (1 + I / 3) + S) * E + 0.05 * sin(7 * seq_along(S)), 4)
cat("v =", sprintf("%.4f", y), "\n")
ctl <- nls.control(tol = 1e-8, maxiter = 200, minFactor = 1e-10)
fit <- nls(y ~ Vmax * S / (Km * (1 + I / Ki) + S) * E, start = list(Km = 1, Vmax = 8, Ki = 2), control = ctl)
s <- summary(fit)$coefficients
cat("p  =", sprintf("%.12g", s[, 1]), "\n")
cat("se =", sprintf("%.12g", s[, 2]), "\n")
cat("ssr =", sprintf("%.12g", deviance(fit)), "\n")

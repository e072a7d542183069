# Reference values for the README's "Shared parameters and weights" example:
# the two shipped plates of one enzyme, Km shared and Vmax per plate, against
# each plate fitted alone. Run: Rscript readme_example.R
rd <- function(f) {
  l <- readLines(f)[-(1:4)]
  d <- read.table(text = l[grepl("^[0-9]", l)])
  names(d) <- c("s", "v")
  d
}
aicc <- function(ssr, n, k) n * log(ssr / n) + 2 * k + (k + 1) * (2 * k) / (n - k - 1)
ctl <- nls.control(tol = 1e-8, maxiter = 200, minFactor = 1e-10)
ex <- file.path("..", "..", "..", "examples")
p <- rbind(cbind(rd(file.path(ex, "two_plates_a_model1.dat")), g = 1),
           cbind(rd(file.path(ex, "two_plates_b_model1.dat")), g = 2))
shared <- nls(v ~ V[g] * s / (s + Km), p, start = list(Km = 0.5, V = c(100, 100)), control = ctl)
sep <- nls(v ~ V[g] * s / (s + Km[g]), p, start = list(Km = c(0.5, 0.5), V = c(100, 100)), control = ctl)
cs <- summary(shared)$coefficients
# Each plate alone, with its own residual variance.
alone <- lapply(1:2, function(k) summary(nls(v ~ V * s / (s + Km), p[p$g == k, ], start = list(Km = 0.5, V = 100),
                                             control = ctl))$coefficients)
n <- nrow(p)
av <- anova(shared, sep)
out <- c(shared_km = cs["Km", 1], shared_km_se = cs["Km", 2], vmax_a = cs["V1", 1], vmax_b = cs["V2", 1],
         km_a = alone[[1]]["Km", 1], km_a_se = alone[[1]]["Km", 2],
         km_b = alone[[2]]["Km", 1], km_b_se = alone[[2]]["Km", 2],
         ssr = deviance(shared), aicc = aicc(deviance(shared), n, 3),
         f = av$`F value`[2], df1 = av$Df[2], df2 = av$`Res.Df`[2], p = av$`Pr(>F)`[2],
         delta_aicc = aicc(deviance(shared), n, 3) - aicc(deviance(sep), n, 4))
for (k in names(out)) cat(sprintf("%s %.12g\n", k, out[[k]]))
